// TrackPopupMenuEx: each open menu level is a topmost popup window that never takes the
// activation, so the owner stays active and its focus stays where it was. The tracker runs its
// own message loop; it takes the stylus and the keys out of the queue itself and lets every
// other message (paint, timers, sends) through.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/core/Win32Errors.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/menus/MenuModel.h"
#include "platform/ui/menus/Menus.h"
#include "platform/ui/menus/OpenMenus.h"
#include "platform/ui/window/Paint.h"
#include "platform/ui/window/Screen.h"
#include "platform/ui/window/User.h"

namespace platform {

namespace {

using menus::Item;

constexpr const char16_t* kPopupClass = u"MenuPopup";
constexpr COLORREF kHighlight = RGB(0, 51, 153);
constexpr COLORREF kGrayText = RGB(150, 150, 150);
constexpr COLORREF kSeparator = RGB(160, 160, 160);

bool IsStylusMessage(UINT message) {
  return message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_LBUTTONDBLCLK || message == WM_MOUSEMOVE;
}

// One open menu: its popup window and the items as they were when it opened.
struct Level {
  HMENU menu = nullptr;
  HWND window;
  // Copied from the menu table when the level opens, so drawing and hit-testing need no lock, and
  // later edits to the menu do not show until it opens again.
  std::vector<Item> items;
  std::vector<RECT> rects;  // client coordinates
  RECT bounds;              // screen coordinates
  // Index of the highlighted row, -1 for none; SetHot never leaves a separator here.
  int hot = -1;
};

class Tracker;
// The tracker running on this thread; PopupProcedure reaches it to paint, and TrackPopupMenuEx
// refuses to start a second one while it is set.
thread_local Tracker* tTracker = nullptr;

LRESULT PopupProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

void RegisterPopupClass() {
  // Trackers may run on several threads, so the class is registered exactly once for the process.
  static std::once_flag registered;
  std::call_once(registered, [] {
    WNDCLASSW popupClass;
    popupClass.lpfnWndProc = PopupProcedure;
    popupClass.lpszClassName = kPopupClass;
    RegisterClassW(&popupClass);
  });
}

class Tracker {
 public:
  // The screen scale is read once, so a menu keeps its size for as long as it is tracked.
  Tracker(HWND owner, UINT flags) : owner_(owner), flags_(flags), scale_(CurrentScreenScale()) {
    LOGFONT request;
    // A negative height asks for the character height: -12 at scale 1, -24 at scale 2.
    request.lfHeight = -12 * scale_;
    request.lfFaceName = u"Tahoma";
    font_ = CreateFontIndirect(request);
  }
  ~Tracker() { CloseFrom(0); }
  Tracker(const Tracker&) = delete;
  Tracker& operator=(const Tracker&) = delete;

  bool OpenTop(HMENU menu, POINT anchor) { return Open(menu, 0, anchor, nullptr); }

  // The chosen command, 0 when the menu was dismissed.
  UINT Run() {
    // With the capture on the top popup, every stylus message comes here addressed to that window,
    // in its client coordinates.
    SetCapture(levels_.front()->window);
    MSG message;
    // Tracking also ends when the owner is destroyed or the top menu is destroyed, even by another
    // thread.
    while (!done_ && !levels_.empty() && IsWindow(owner_) && IsMenu(levels_.front()->menu)) {
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got == 0) {
        // GetMessageW has consumed WM_QUIT; posting it again lets the caller's own loop see it and
        // end.
        PostQuitMessage(static_cast<int>(message.wParam));
        break;
      }
      if (got < 0) break;
      // Stylus input is handled here and never dispatched, so windows under the menu do not
      // receive it.
      if (IsStylusMessage(message.message)) {
        POINT point{GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)};
        ClientToScreen(message.hwnd, &point);
        OnStylus(message.message, point, (message.wParam & MK_LBUTTON) != 0);
        continue;
      }
      if (message.message == WM_KEYDOWN) {
        OnKey(static_cast<UINT>(message.wParam));
        continue;
      }
      // Key input is swallowed while tracking, so the owner's focus window gets none of it.
      if (message.message == WM_KEYUP || message.message == WM_CHAR) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // The capture is released only if the top popup still holds it.
    if (!levels_.empty() && GetCapture() == levels_.front()->window) ReleaseCapture();
    CloseFrom(0);
    return chosen_;
  }

  void Paint(HWND window) {
    const PaintDC paint(window);
    if (const Level* level = LevelOf(window); level != nullptr && paint.dc() != nullptr) Draw(*level, paint.dc());
  }

 private:
  Level* LevelOf(HWND window) {
    for (auto& level : levels_) {
      if (level->window == window) return level.get();
    }
    return nullptr;
  }

  bool Open(HMENU menu, UINT positionInParent, POINT anchor, const RECT* parentItem) {
    if ((flags_ & TPM_NONOTIFY) == 0) {
      SendMessageW(owner_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                   MAKELPARAM(static_cast<WORD>(positionInParent), 0));
    }
    auto level = std::make_unique<Level>();
    level->menu = menu;
    // The snapshot is taken after WM_INITMENUPOPUP, so items the owner changes there appear; the
    // owner may also be destroyed there, hence the IsWindow check that follows.
    level->items = menus::SnapshotItems(menu);
    if (level->items.empty() || !IsWindow(owner_)) return false;
    const SIZE size = Layout(*level);
    const RECT area = MenuArea();
    // The top level is placed at the anchor by the alignment flags; a submenu is placed beside its
    // parent item.
    const POINT at = parentItem != nullptr ? PlaceBeside(*parentItem, size, area) : PlaceAt(anchor, size, area);
    level->bounds = {at.x, at.y, at.x + size.cx, at.y + size.cy};
    RegisterPopupClass();
    level->window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kPopupClass, u"", WS_POPUP, at.x, at.y, size.cx, size.cy, owner_,
                                    nullptr, nullptr, nullptr);
    if (!level->window) return false;
    // A level is pushed only once its window exists, so every entry of levels_ has a window.
    levels_.push_back(std::move(level));
    ShowWindow(levels_.back()->window, SW_SHOWNA);
    // Automation sees the level only after it is shown.
    Publish(*levels_.back());
    return true;
  }

  void CloseFrom(std::size_t first) {
    // Levels close deepest first, and each is popped before its window is destroyed, so messages
    // sent during destruction find no level for it.
    while (levels_.size() > first) {
      const HWND window = levels_.back()->window;
      levels_.pop_back();
      menus::WithdrawOpenMenu(window);
      DestroyWindow(window);
    }
  }

  SIZE Layout(Level& level) {
    auto dc = CreateCompatibleDC(nullptr);
    dc->SelectObject(font_);
    // Example at scale 1 with widest text 100: width is 100 + 32 + 2 = 134; a text, separator,
    // text menu gets rows 1–21, 21–28 and 28–48, and size {134, 49}.
    const int textHeight = 20 * scale_;
    const int separatorHeight = 7 * scale_;
    int widest = 60 * scale_;
    for (const Item& item : level.items) {
      SIZE extent;
      if (!item.separator() && dc->GetTextExtentPoint32(item.text, &extent)) widest = std::max(widest, extent.cx);
    }
    // The side margins leave room for the check mark on the left and the arrow on the right; the 2
    // is the one-pixel frame on each side.
    const int width = widest + 2 * kSideMargin * scale_ + 2;
    int y = 1;
    for (const Item& item : level.items) {
      const int height = item.separator() ? separatorHeight : textHeight;
      level.rects.push_back({1, y, width - 1, y + height});
      y += height;
    }
    return {width, y + 1};
  }

  // The screen above the menu bars that show (bars lie along the bottom edge), so no menu
  // covers the soft keys, at whatever size or turn the screen has now.
  RECT MenuArea() const {
    // Starts as the whole screen; each visible menu bar among the owner's top-level sibling
    // windows lowers the bottom to the bar's top.
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    HWND topLevel = owner_;
    while ((GetWindowLongW(topLevel, GWL_STYLE) & WS_CHILD) != 0) topLevel = GetParent(topLevel);
    for (HWND window = GetWindow(topLevel, GW_HWNDFIRST); window; window = GetWindow(window, GW_HWNDNEXT)) {
      char16_t name[32] = {};
      GetClassNameW(window, name, 32);
      RECT bar;
      if (std::u16string_view(name) == kMenuBarClass && IsWindowVisible(window) && GetWindowRect(window, &bar)) {
        area.bottom = std::min(area.bottom, bar.top);
      }
    }
    return area;
  }

  POINT PlaceAt(POINT anchor, SIZE size, const RECT& area) const {
    POINT at = anchor;
    if ((flags_ & TPM_RIGHTALIGN) != 0) {
      // Example: anchor x 200, width 134 and TPM_RIGHTALIGN give x 66, so the menu's right edge
      // sits at the anchor.
      at.x -= size.cx;
    } else if ((flags_ & TPM_CENTERALIGN) != 0) {
      at.x -= size.cx / 2;
    }
    if ((flags_ & TPM_BOTTOMALIGN) != 0) {
      at.y -= size.cy;
    } else if ((flags_ & TPM_VCENTERALIGN) != 0) {
      at.y -= size.cy / 2;
    }
    return KeepInside(at, size, area);
  }

  // A submenu opens to the right of its item, or to the left when the screen ends first; one
  // that would run past the area's bottom moves up.
  POINT PlaceBeside(const RECT& item, SIZE size, const RECT& area) const {
    // The submenu overlaps its item by one scaled pixel, and starts one pixel higher so that its
    // first row, below its top frame, lines up with the item.
    POINT at{item.right - scale_, item.top - 1};
    if (at.x + size.cx > area.right) at.x = item.left - size.cx + scale_;
    return KeepInside(at, size, area);
  }

  static POINT KeepInside(POINT at, SIZE size, const RECT& area) {
    // The min is applied first, so a menu larger than the area keeps its left and top edges
    // inside; e.g. bottom 280, height 100, y 250 gives 180.
    at.x = std::max(area.left, std::min(at.x, area.right - size.cx));
    at.y = std::max(area.top, std::min(at.y, area.bottom - size.cy));
    return at;
  }

  void Draw(const Level& level, HDC dc) {
    RECT client{0, 0, RectWidth(level.bounds), RectHeight(level.bounds)};
    // The whole client is painted here, which is why PopupProcedure skips erasing the background.
    dc->FillSolidRect(client, RGB(255, 255, 255));
    dc->FrameRect(client, GetStockBrush(BLACK_BRUSH));
    dc->SelectObject(font_);
    dc->SetBkMode(TRANSPARENT);
    for (std::size_t index = 0; index < level.items.size(); ++index) {
      const Item& item = level.items[index];
      const RECT& rect = level.rects[index];
      if (item.separator()) {
        const int middle = (rect.top + rect.bottom) / 2;
        dc->FillSolidRect({rect.left + 2 * scale_, middle, rect.right - 2 * scale_, middle + 1}, kSeparator);
        continue;
      }
      const bool hot = static_cast<int>(index) == level.hot;
      if (hot) dc->FillSolidRect(rect, kHighlight);
      // A disabled row stays gray even when highlighted.
      const COLORREF ink = !item.enabled() ? kGrayText : hot ? RGB(255, 255, 255) : RGB(0, 0, 0);
      dc->SetTextColor(ink);
      RECT text{rect.left + kSideMargin * scale_, rect.top, rect.right - kSideMargin * scale_, rect.bottom};
      dc->DrawText(item.text, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
      const int middle = (rect.top + rect.bottom) / 2;
      if (item.checked()) DrawCheck(dc, rect.left + 4 * scale_, middle, ink);
      if (item.popup()) DrawArrow(dc, rect.right - 10 * scale_, middle, ink);
    }
  }

  void DrawCheck(HDC dc, int left, int middle, COLORREF ink) const {
    // Two strokes of scaled blocks: a short one down and to the right, then a longer one up and to
    // the right from where it ends.
    for (int step = 0; step < 3 * scale_; ++step) {
      dc->FillSolidRect({left + step, middle + step - scale_, left + step + scale_, middle + step + scale_}, ink);
    }
    for (int step = 0; step < 6 * scale_; ++step) {
      const int x = left + 3 * scale_ + step;
      const int y = middle + 2 * scale_ - step;
      dc->FillSolidRect({x, y - scale_, x + scale_, y + scale_}, ink);
    }
  }

  void DrawArrow(HDC dc, int left, int middle, COLORREF ink) const {
    // A right-pointing triangle: each column is two pixels shorter than the one before, from 8
    // scaled pixels high to 2.
    for (int column = 0; column < 4 * scale_; ++column) {
      const int half = 4 * scale_ - column;
      dc->FillSolidRect({left + column, middle - half, left + column + 1, middle + half}, ink);
    }
  }

  struct Hit {
    std::size_t level = 0;
    int index = -1;
  };

  std::optional<Hit> HitTest(POINT screen) const {
    // Deeper levels are tested first because a submenu may lie over its parent.
    for (std::size_t depth = levels_.size(); depth-- > 0;) {
      const Level& level = *levels_[depth];
      if (!PtInRect(level.bounds, screen)) continue;
      const POINT client{screen.x - level.bounds.left, screen.y - level.bounds.top};
      for (std::size_t index = 0; index < level.rects.size(); ++index) {
        if (PtInRect(level.rects[index], client)) return Hit{depth, static_cast<int>(index)};
      }
      // Inside a menu but on no row, such as its frame, still counts as a hit, so the tap does not
      // dismiss.
      return Hit{depth, -1};
    }
    return std::nullopt;
  }

  void SetHot(std::size_t depth, int index) {
    Level& level = *levels_[depth];
    // Separators are never highlighted.
    if (index >= 0 && level.items[static_cast<std::size_t>(index)].separator()) index = -1;
    if (level.hot == index) return;
    level.hot = index;
    InvalidateRect(level.window, nullptr, FALSE);
    Publish(level);
  }

  // Highlights the item and shows its submenu, closing menus opened from other items.
  void Track(const Hit& hit) {
    Level& level = *levels_[hit.level];
    // Returning when this item's submenu is already open keeps a stylus sliding over it from
    // closing and reopening the submenu.
    const bool alreadyOpen = level.hot == hit.index && levels_.size() > hit.level + 1;
    if (alreadyOpen) return;
    CloseFrom(hit.level + 1);
    SetHot(hit.level, hit.index);
    // Opening is attempted for every hit row; OpenSubmenu ignores rows that are not enabled
    // popups.
    if (hit.index >= 0) OpenSubmenu(hit.level);
  }

  void OpenSubmenu(std::size_t depth) {
    const Level& level = *levels_[depth];
    if (level.hot < 0) return;
    const Item& item = level.items[static_cast<std::size_t>(level.hot)];
    if (!item.popup() || !item.enabled()) return;
    RECT itemRect = level.rects[static_cast<std::size_t>(level.hot)];
    OffsetRect(itemRect, level.bounds.left, level.bounds.top);
    // The submenu's WM_INITMENUPOPUP position is the item's index in this level.
    Open(item.submenu, static_cast<UINT>(level.hot), {}, &itemRect);
  }

  void Choose(const Item& item) {
    chosen_ = item.id;
    done_ = true;
  }

  void OnStylus(UINT message, POINT screen, bool buttonDown) {
    const std::optional<Hit> hit = HitTest(screen);
    switch (message) {
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        if (!hit) {
          done_ = true;  // a tap beside the menus dismisses them
          return;
        }
        // The pressed hit is what a later release must match to choose.
        pressed_ = hit;
        Track(*hit);
        return;
      case WM_MOUSEMOVE:
        // Moves count only while the stylus is down after a press inside a menu.
        if (!buttonDown || !pressed_) return;
        if (hit) {
          Track(*hit);
        } else {
          // Sliding off every menu clears the deepest level's highlight and pressed_, so later
          // moves are ignored until the next press.
          SetHot(levels_.size() - 1, -1);
        }
        pressed_ = hit;
        return;
      case WM_LBUTTONUP: {
        const std::optional<Hit> pressed = pressed_;
        pressed_.reset();
        // Only a release on the item the stylus went down on (or slid to) chooses: not the
        // release that ends the tap which opened the menu, nor one that lands on a submenu
        // that opened over the item.
        if (!pressed || !hit || hit->index < 0 || hit->level != pressed->level || hit->index != pressed->index) return;
        const Item& item = levels_[hit->level]->items[static_cast<std::size_t>(hit->index)];
        // Separators, submenu items and disabled items are never chosen by a tap.
        if (!item.separator() && !item.popup() && item.enabled()) Choose(item);
        return;
      }
      default:
        return;
    }
  }

  void OnKey(UINT key) {
    // Keys always act on the deepest open level.
    Level& level = *levels_.back();
    switch (key) {
      case VK_DOWN:
      case VK_UP:
        // Up and Down wrap around, skipping separators.
        SetHot(levels_.size() - 1, NextSelectable(level, key == VK_DOWN ? 1 : -1));
        return;
      case VK_RIGHT:
        OpenSubmenuByKey();
        return;
      case VK_LEFT:
        // Left never closes the top menu; only Escape or a choice ends tracking from the keys.
        if (levels_.size() > 1) CloseFrom(levels_.size() - 1);
        return;
      case VK_ESCAPE:
        if (levels_.size() > 1) {
          CloseFrom(levels_.size() - 1);
        } else {
          done_ = true;
        }
        return;
      case VK_RETURN: {
        if (level.hot < 0) return;
        const Item& item = level.items[static_cast<std::size_t>(level.hot)];
        // Return on a submenu item opens it rather than choosing; a disabled command does nothing.
        if (item.popup()) {
          OpenSubmenuByKey();
        } else if (item.enabled()) {
          Choose(item);
        }
        return;
      }
      default:
        return;
    }
  }

  void OpenSubmenuByKey() {
    const std::size_t depth = levels_.size() - 1;
    if (levels_[depth]->hot < 0) return;
    OpenSubmenu(depth);
    // A submenu opened by key starts with its first selectable row highlighted, so the keys can go
    // on moving in it.
    if (levels_.size() > depth + 1) SetHot(depth + 1, NextSelectable(*levels_.back(), 1));
  }

  static int NextSelectable(const Level& level, int direction) {
    const int count = static_cast<int>(level.items.size());
    int index = level.hot;
    for (int step = 0; step < count; ++step) {
      // From no highlight, Down starts at 0 and Up at the last row; otherwise it wraps, e.g. 4
      // rows, hot 0, Up gives (0 - 1 + 4) % 4 = 3. With no row but separators the answer is -1.
      index = index < 0 ? (direction > 0 ? 0 : count - 1) : (index + direction + count) % count;
      if (!level.items[static_cast<std::size_t>(index)].separator()) return index;
    }
    return -1;
  }

  void Publish(const Level& level) {
    std::vector<menus::OpenMenuItem> items;
    for (std::size_t index = 0; index < level.items.size(); ++index) {
      const Item& item = level.items[index];
      RECT rect = level.rects[index];
      OffsetRect(rect, level.bounds.left, level.bounds.top);
      // Rows are published in screen coordinates so automation can tap them directly.
      items.push_back({item.text, item.id, item.enabled(), item.checked(), item.separator(), item.popup(),
                       static_cast<int>(index) == level.hot, rect});
    }
    menus::PublishOpenMenu(level.window, std::move(items));
  }

  static constexpr int kSideMargin = 16;

  const HWND owner_;
  const UINT flags_;
  const int scale_;
  HFONT font_;
  // Index 0 is the top menu; each later level is the submenu opened from the highlighted row of
  // the one before.
  std::vector<std::unique_ptr<Level>> levels_;
  // Where the stylus went down or last slid; cleared on release.
  std::optional<Hit> pressed_;
  bool done_ = false;
  // Stays 0 unless an item is chosen, so a dismissal answers 0.
  UINT chosen_ = 0;
};

LRESULT PopupProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      // Outside tracking on this thread the popup falls back to the default painting.
      if (tTracker != nullptr) {
        tTracker->Paint(window);
        return 0;
      }
      break;
    case WM_ERASEBKGND:
      return 1;
    case WM_DESTROY:
      // Automation never sees a popup window after it is destroyed.
      menus::WithdrawOpenMenu(window);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const TPMPARAMS* /*params*/) {
  // Menus cannot be tracked from inside another tracking loop on the same thread.
  if (!IsMenu(menu) || !IsWindow(owner) || tTracker != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Tracker tracker(owner, flags);
  tTracker = &tracker;
  // Declared after the tracker, so it is destroyed first: tTracker is cleared on every return
  // before the tracker closes its windows.
  struct Reset {
    ~Reset() { tTracker = nullptr; }
  } reset;
  // If the top level cannot open (empty menu, owner gone or no window), nothing is tracked and the
  // answer is as for a dismissal.
  const UINT chosen = tracker.OpenTop(menu, {x, y}) ? tracker.Run() : 0;
  if ((flags & TPM_RETURNCMD) != 0) return static_cast<BOOL>(chosen);
  // WM_COMMAND is posted only for a real choice; a dismissal still answers TRUE.
  if (chosen != 0) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
  return TRUE;
}

}  // namespace platform
