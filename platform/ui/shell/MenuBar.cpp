// The menu bar window ("menu_worker") and its soft keys. Each key is a child window carrying
// its label as its text, so automation finds a key by its label. The bar and its popups never
// take the activation: the parent stays active and keeps its focus while the user taps.
#include "platform/ui/shell/MenuBar.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Win32Errors.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/menus/Menus.h"
#include "platform/ui/menus/Resources.h"
#include "platform/ui/menus/UniqueMenu.h"
#include "platform/ui/shell/ShellMetrics.h"
#include "platform/ui/shell/WindowStates.h"
#include "platform/ui/window/Paint.h"
#include "platform/ui/window/Screen.h"
#include "platform/ui/window/User.h"

namespace platform {

namespace {

// IsBarClass compares class names against this, and SHFindMenuBar relies on that to pick bars out
// of the top-level windows.
constexpr const char16_t* kBarClass = kMenuBarClass;
constexpr const char16_t* kKeyClass = u"MenuBarKey";
constexpr COLORREF kBarColor = RGB(16, 52, 112);
constexpr COLORREF kPressedColor = RGB(72, 122, 196);
constexpr COLORREF kDividerColor = RGB(120, 150, 200);
constexpr COLORREF kDisabledText = RGB(130, 140, 160);

// command is posted on release of a plain key and names the drop-down for SHCMBM_GETSUBMENU.
// popupIndex picks a submenu of the bar's menu, and window is the key's child window.
struct SoftKey {
  UINT command = 0;
  bool dropDown = false;
  int popupIndex = 0;
  bool enabled = true;
  bool hidden = false;
  HWND window;
};

// What a bar holds, its menu with it; kept in Bars() from the bar's making to its WM_NCDESTROY.
class Bar {
 public:
  // The font is bold Tahoma at 12 scale units and is selected into each key's paint.
  Bar(HWND window, HWND parent) : window_(window), parent_(parent) {
    LOGFONT request;
    request.lfHeight = -12 * shell::Scale();
    request.lfWeight = FW_BOLD;
    request.lfFaceName = u"Tahoma";
    font_ = CreateFontIndirect(request);
  }
  Bar(const Bar&) = delete;
  Bar& operator=(const Bar&) = delete;

  HWND parent() const { return parent_; }
  HMENU menu() const { return menu_.get(); }
  void SetMenu(UniqueMenu menu) { menu_ = std::move(menu); }

  // The child's control ID is the command, and GWL_USERDATA holds its index in keys_, read back by
  // KeyProcedure and PaintKey. The index is stored before the push_back, so it equals the slot the
  // key takes. Keys are only ever appended, so stored indices stay correct.
  void AddKey(const MenuBarButton& button, std::u16string_view label) {
    SoftKey key{button.command, button.dropDown, button.popupIndex, true, false, nullptr};
    const std::u16string text(label);
    key.window = CreateWindowExW(0, kKeyClass, text.c_str(), WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window_,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(button.command)), nullptr, nullptr);
    SetWindowLongW(key.window, GWL_USERDATA, static_cast<LONG_PTR>(keys_.size()));
    keys_.push_back(key);
  }

  // The bar spans the screen at its bottom edge. Visible keys take half-width slots from left to
  // right, skipping hidden ones, so hiding the first key moves the second to the left slot. For
  // example, on a 240-pixel screen the slots are x 0 and x 120, each 120 wide.
  void Place() {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = shell::MenuBarHeight();
    MoveWindow(window_, 0, GetSystemMetrics(SM_CYSCREEN) - height, width, height, TRUE);
    int slot = 0;
    for (const SoftKey& key : keys_) {
      if (key.hidden) {
        ShowWindow(key.window, SW_HIDE);
        continue;
      }
      ShowWindow(key.window, SW_SHOWNA);
      MoveWindow(key.window, slot * width / 2, 0, width / 2, height, TRUE);
      ++slot;
    }
    InvalidateRect(window_, nullptr, TRUE);
  }

  void PaintBar() {
    const PaintDC paint(window_);
    const HDC dc = paint.dc();
    if (dc == nullptr) return;
    RECT client;
    GetClientRect(window_, &client);
    dc->FillSolidRect(client, kBarColor);
  }

  // The key's index comes from its window data. The pressed key is filled in the highlight colour,
  // and index 1 gets a one-pixel divider at its left edge, inset 4 pixels at top and bottom. The
  // label is the window text, up to 127 characters.
  void PaintKey(HWND keyWindow) {
    const PaintDC paint(keyWindow);
    const HDC dc = paint.dc();
    if (dc == nullptr) return;
    const std::size_t index = static_cast<std::size_t>(GetWindowLongW(keyWindow, GWL_USERDATA));
    RECT client;
    GetClientRect(keyWindow, &client);
    const bool pressed = pressed_ == static_cast<int>(index);
    dc->FillSolidRect(client, pressed ? kPressedColor : kBarColor);
    if (index == 1) dc->FillSolidRect({0, client.top + 4, 1, client.bottom - 4}, kDividerColor);
    char16_t label[128] = {};
    GetWindowTextW(keyWindow, label, 128);
    dc->SelectObject(font_);
    dc->SetBkMode(TRANSPARENT);
    // An index outside keys_ is painted as disabled.
    dc->SetTextColor(index < keys_.size() && keys_[index].enabled ? RGB(255, 255, 255) : kDisabledText);
    dc->DrawText(label, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }

  // Nothing happens if the key is disabled or the parent window is disabled. A plain key takes the
  // capture so its button-up still arrives after the stylus slides off. A drop-down key opens its
  // menu at once instead.
  void Press(std::size_t index) {
    if (index >= keys_.size() || !keys_[index].enabled || !IsWindowEnabled(parent_)) return;
    SetPressed(static_cast<int>(index));
    if (!keys_[index].dropDown) {
      SetCapture(keys_[index].window);
      return;
    }
    OpenDropDown(index);
  }

  // Acts only for the key currently pressed. Lifting inside posts the command to the parent;
  // lifting outside only clears the highlight.
  void Release(std::size_t index, bool inside) {
    if (pressed_ != static_cast<int>(index) || index >= keys_.size()) return;
    if (GetCapture() == keys_[index].window) ReleaseCapture();
    SetPressed(-1);
    if (inside) PostMessageW(parent_, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(keys_[index].command), 0), 0);
  }

  // TB_GETBUTTONINFOW and TB_SETBUTTONINFOW.
  LRESULT ButtonInfo(WPARAM which, TBBUTTONINFOW* info, bool set) {
    // Returns the key's index on success and -1 on a null info or an unknown key.
    if (info == nullptr) return -1;
    // With TBIF_BYINDEX, which is a key index; otherwise it is a command ID, and the first key
    // with that command is used.
    const int index = FindKey(which, (info->dwMask & TBIF_BYINDEX) != 0);
    if (index < 0) return -1;
    SoftKey& key = keys_[static_cast<std::size_t>(index)];
    if (set) {
      if ((info->dwMask & TBIF_TEXT) != 0) SetWindowTextW(key.window, info->pszText != nullptr ? info->pszText : u"");
      if ((info->dwMask & TBIF_COMMAND) != 0) key.command = static_cast<UINT>(info->idCommand);
      // Hiding or showing a key changes the slots, so the bar is placed again.
      if ((info->dwMask & TBIF_STATE) != 0) {
        key.enabled = (info->fsState & TBSTATE_ENABLED) != 0;
        key.hidden = (info->fsState & TBSTATE_HIDDEN) != 0;
        Place();
      }
      InvalidateRect(key.window, nullptr, TRUE);
      return index;
    }
    // Text is copied only into a given buffer of positive size. The state reported holds only the
    // enabled and hidden bits.
    if ((info->dwMask & TBIF_TEXT) != 0 && info->pszText != nullptr && info->cchText > 0) {
      GetWindowTextW(key.window, info->pszText, info->cchText);
    }
    if ((info->dwMask & TBIF_COMMAND) != 0) info->idCommand = static_cast<int>(key.command);
    if ((info->dwMask & TBIF_STATE) != 0) {
      info->fsState = static_cast<std::uint8_t>((key.enabled ? TBSTATE_ENABLED : 0) | (key.hidden ? TBSTATE_HIDDEN : 0));
    }
    return index;
  }

  // Only drop-down keys match, and the result is null when no key matches or the bar has no menu.
  HMENU SubmenuOf(UINT command) const {
    for (const SoftKey& key : keys_) {
      if (key.dropDown && key.command == command) return GetSubMenu(menu_.get(), key.popupIndex);
    }
    return nullptr;
  }

 private:
  int FindKey(WPARAM which, bool byIndex) const {
    if (byIndex) return which < keys_.size() ? static_cast<int>(which) : -1;
    for (std::size_t index = 0; index < keys_.size(); ++index) {
      if (keys_[index].command == which) return static_cast<int>(index);
    }
    return -1;
  }

  // Both the old and the new pressed key are repainted so the highlight moves; -1 clears it.
  void SetPressed(int index) {
    const int previous = pressed_;
    pressed_ = index;
    for (int changed : {previous, index}) {
      if (changed >= 0 && static_cast<std::size_t>(changed) < keys_.size()) {
        InvalidateRect(keys_[static_cast<std::size_t>(changed)].window, nullptr, TRUE);
      }
    }
  }

  void OpenDropDown(std::size_t index) {
    const HMENU popup = GetSubMenu(menu_.get(), keys_[index].popupIndex);
    RECT key;
    GetWindowRect(keys_[index].window, &key);
    // The handle is copied before the menu runs, because the Bar itself may be gone by the time it
    // returns.
    const HWND bar = window_;
    if (popup != nullptr) {
      // The left key's menu hangs from its left edge, the right key's from its right edge.
      const bool left = key.left < GetSystemMetrics(SM_CXSCREEN) / 2;
      // The parent owns the menu and gets its commands. TPM_BOTTOMALIGN at key.top opens the menu
      // upward from the bar.
      TrackPopupMenuEx(popup, TPM_BOTTOMALIGN | (left ? TPM_LEFTALIGN : TPM_RIGHTALIGN), left ? key.left : key.right,
                       key.top, parent_, nullptr);
    }
    // The parent may have closed (and taken the bar and this state with it) while the menu was
    // open.
    if (IsWindow(bar)) SetPressed(-1);
  }

  const HWND window_;
  const HWND parent_;
  HFONT font_;
  UniqueMenu menu_;
  std::vector<SoftKey> keys_;
  int pressed_ = -1;
};

// Never destroyed: a bar may go while the process ends.
WindowStates<Bar>& Bars() {
  // Allocated and never deleted, like the panel states, so lookups during process end still find a
  // live map.
  static WindowStates<Bar>& bars = *new WindowStates<Bar>;
  return bars;
}

// Each key finds its bar through its parent window. Before the bar is registered, or after it is
// released, messages fall through to DefWindowProcW.
LRESULT KeyProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Bar* bar = Bars().Find(GetParent(window));
  const auto index = static_cast<std::size_t>(GetWindowLongW(window, GWL_USERDATA));
  switch (message) {
    case WM_PAINT:
      if (bar != nullptr) {
        bar->PaintKey(window);
        return 0;
      }
      break;
    case WM_ERASEBKGND:
      // Painting fills the whole client itself, so the erase step is skipped.
      return 1;
    case WM_LBUTTONDOWN:
      if (bar != nullptr) bar->Press(index);
      return 0;
    case WM_LBUTTONUP:
      if (bar != nullptr) {
        RECT client;
        GetClientRect(window, &client);
        // Under capture, the coordinates may lie outside the key, even negative, and that is what
        // marks the tap as cancelled.
        bar->Release(index, PtInRect(client, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT BarProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Bar* bar = Bars().Find(window);
  switch (message) {
    case WM_PAINT:
      if (bar != nullptr) {
        bar->PaintBar();
        return 0;
      }
      break;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETTINGCHANGE:
      // A settings reset places the bar again, picking up a new screen size or scale.
      if (bar != nullptr && wParam == SETTINGCHANGE_RESET) bar->Place();
      return 0;
    case TB_GETBUTTONINFOW:
    case TB_SETBUTTONINFOW:
      return bar != nullptr ? bar->ButtonInfo(wParam, reinterpret_cast<TBBUTTONINFOW*>(lParam), message == TB_SETBUTTONINFOW)
                            : -1;
    case SHCMBM_GETSUBMENU:
      // lParam carries the drop-down key's command ID.
      return bar != nullptr ? reinterpret_cast<LRESULT>(bar->SubmenuOf(static_cast<UINT>(lParam))) : 0;
    case SHCMBM_GETMENU:
      return bar != nullptr ? reinterpret_cast<LRESULT>(bar->menu()) : 0;
    case WM_NCDESTROY:
      // Releasing the state destroys the Bar, and with it its menu.
      Bars().Release(window);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// std::call_once registers both classes exactly once per process, even when bars are first made on
// several threads at the same moment.
void RegisterBarClasses() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    WNDCLASSW barClass;
    barClass.lpfnWndProc = BarProcedure;
    barClass.lpszClassName = kBarClass;
    RegisterClassW(&barClass);
    WNDCLASSW keyClass;
    keyClass.lpfnWndProc = KeyProcedure;
    keyClass.lpszClassName = kKeyClass;
    RegisterClassW(&keyClass);
  });
}

// The class name is read into 32 characters at most, then compared whole.
bool IsBarClass(HWND window) {
  char16_t name[32] = {};
  GetClassNameW(window, name, 32);
  return std::u16string_view(name) == kBarClass;
}

}  // namespace

// Looks up the menu bar template nToolBarId in the resource module. Without one, only
// SHCMBF_EMPTYBAR allows a bar with no keys. Any bar the parent already had is destroyed first, so
// one parent has one bar.
BOOL SHCreateMenuBar(SHMENUBARINFO* info) {
  if (info == nullptr || !IsWindow(info->hwndParent)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const ResourceModule* module = ModuleOf(info->hInstRes);
  const MenuBarTemplate* table = module != nullptr ? FindResource(module->menuBars, static_cast<int>(info->nToolBarId)) : nullptr;
  if (table == nullptr && (info->dwFlags & SHCMBF_EMPTYBAR) == 0) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return FALSE;
  }
  if (const HWND previous = SHFindMenuBar(info->hwndParent)) DestroyWindow(previous);
  RegisterBarClasses();
  const HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kBarClass, u"", WS_POPUP, 0, 0, 0, 0,
                                      info->hwndParent, nullptr, info->hInstRes, nullptr);
  if (!window) return FALSE;
  // The state is registered before the keys are created, so the key windows find their bar from
  // their first message.
  Bar& bar = Bars().Make(window, window, info->hwndParent);
  if (table != nullptr) {
    // A menuId of 0 leaves the bar with no menu, so its drop-down keys open nothing.
    if (table->menuId != 0) bar.SetMenu(UniqueMenu(LoadMenuW(info->hInstRes, table->menuId)));
    for (const MenuBarButton& button : table->buttons) {
      bar.AddKey(button, LoadStringView(info->hInstRes, button.textStringId));
    }
  }
  bar.Place();
  // SW_SHOWNA shows the bar without activating it; SHCMBF_HIDDEN leaves it hidden.
  if ((info->dwFlags & SHCMBF_HIDDEN) == 0) ShowWindow(window, SW_SHOWNA);
  info->hwndMB = window;
  return TRUE;
}

// The search climbs from a child to its top-level window, then scans the top-level list for a bar
// whose recorded parent is exactly the given handle, returning the first match. A bar made for a
// child therefore matches only that child.
HWND SHFindMenuBar(HWND parent) {
  if (!parent) return nullptr;
  // Bars are top-level windows: the search runs over the top-level list.
  HWND topLevel = parent;
  while ((GetWindowLongW(topLevel, GWL_STYLE) & WS_CHILD) != 0) topLevel = GetParent(topLevel);
  for (HWND window = GetWindow(topLevel, GW_HWNDFIRST); window; window = GetWindow(window, GW_HWNDNEXT)) {
    if (!IsBarClass(window)) continue;
    // Read under the lock: the bar may belong to another thread.
    if (Bars().Read(window, [](const Bar& bar) { return bar.parent(); }) == parent) return window;
  }
  return nullptr;
}

}  // namespace platform
