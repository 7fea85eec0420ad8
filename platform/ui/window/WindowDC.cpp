// Window device contexts. Every top-level window has a backing store of its own size; its
// children draw into it, each through a context whose origin is the child's place and whose
// visible region leaves out what lies outside its ancestors (and its children with
// WS_CLIPCHILDREN, its upper siblings with WS_CLIPSIBLINGS). The screen is composed from the
// backing stores, bottom window first.
#include <mutex>
#include <unordered_map>

#include "platform/ui/window/Paint.h"
#include "platform/ui/window/Screen.h"
#include "platform/ui/window/User.h"
#include "platform/ui/window/WindowInternals.h"
#include "platform/ui/window/WindowTable.h"

namespace platform {

namespace {

// Contexts handed out by GetDC/BeginPaint until ReleaseDC/EndPaint; each keeps its backing
// store alive while it draws.
struct OpenContext {
  std::unique_ptr<DeviceContext> context;
  HBITMAP backing;
};

struct OpenContexts {
  std::mutex mutex;
  std::unordered_map<HDC, OpenContext> contexts;  // guarded by mutex
};

OpenContexts& Contexts() {
  static OpenContexts contexts;
  return contexts;
}

RECT ClientOf(const WindowRecord& record) { return {0, 0, RectWidth(record.bounds), RectHeight(record.bounds)}; }

// Called with the table locked: the backing store of the window's top-level window, made or
// remade to its size, and the window's origin on it and visible region.
HBITMAP Prepare(WindowTable& table, const WindowRecord& record, POINT& origin, Region& visible) {
  visible = Region(ClientOf(record));
  if ((record.style & WS_CLIPCHILDREN) != 0) {
    for (HWND child : record.children) {
      const auto childRecord = table.Find(child);
      if (childRecord && (childRecord->style & WS_VISIBLE) != 0) visible.Subtract(childRecord->bounds);
    }
  }
  origin = {0, 0};
  const WindowRecord* current = &record;
  while (current->parent) {
    const auto parent = table.Find(current->parent);
    if (!parent) return nullptr;
    if ((current->style & WS_CLIPSIBLINGS) != 0) {
      for (HWND sibling : parent->children) {
        if (sibling == current->handle) break;
        const auto siblingRecord = table.Find(sibling);
        if (siblingRecord && (siblingRecord->style & WS_VISIBLE) != 0) {
          RECT above = siblingRecord->bounds;
          OffsetRect(above, -current->bounds.left - origin.x, -current->bounds.top - origin.y);
          visible.Subtract(above);
        }
      }
    }
    origin.x += current->bounds.left;
    origin.y += current->bounds.top;
    RECT parentArea = ClientOf(*parent);
    OffsetRect(parentArea, -origin.x, -origin.y);
    visible.Intersect(parentArea);
    current = parent.get();
  }
  auto& topLevel = const_cast<WindowRecord&>(*current);
  const int width = std::max(1, RectWidth(topLevel.bounds));
  const int height = std::max(1, RectHeight(topLevel.bounds));
  if (!topLevel.backing || topLevel.backing->width() != width || topLevel.backing->height() != height) {
    topLevel.backing = Bitmap::Create(width, height, Surface::Rows::TopDown);
  }
  return topLevel.backing;
}

HDC OpenFor(HWND window, const RECT* limit) {
  auto& table = WindowTable::Get();
  POINT origin;
  Region visible;
  HBITMAP backing;
  {
    std::lock_guard lock(table.mutex());
    const auto record = table.Find(window);
    if (!record) return nullptr;
    backing = Prepare(table, *record, origin, visible);
  }
  if (!backing) return nullptr;
  if (limit != nullptr) visible.Intersect(*limit);
  auto context = DeviceContext::CreateForSurface(backing->surface(), origin, visible);
  HDC handle = context.get();
  auto& open = Contexts();
  std::lock_guard lock(open.mutex);
  open.contexts.emplace(handle, OpenContext{std::move(context), backing});
  return handle;
}

// Gives back a context of OpenFor; false when it was not open.
bool Close(HDC dc) {
  auto& open = Contexts();
  std::lock_guard lock(open.mutex);
  const bool released = open.contexts.erase(dc) > 0;
  if (released) ScreenDirty() = true;
  return released;
}

}  // namespace

HDC GetDC(HWND window) { return OpenFor(window, nullptr); }

int ReleaseDC(HWND /*window*/, HDC dc) { return Close(dc) ? 1 : 0; }

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  if (paint == nullptr) return nullptr;
  *paint = PAINTSTRUCT{};
  bool erase = false;
  {
    auto& table = WindowTable::Get();
    std::lock_guard lock(table.mutex());
    const auto record = table.Find(window);
    if (!record) return nullptr;
    paint->rcPaint = record->needsPaint ? record->invalid : RECT{};
    erase = record->needsErase;
    // Validated before drawing, as on the device: invalidation during the paint counts again.
    record->needsPaint = false;
    record->needsErase = false;
    record->invalid = {};
  }
  paint->hdc = OpenFor(window, &paint->rcPaint);
  if (paint->hdc != nullptr && erase) {
    paint->fErase = SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) == 0 ? TRUE : FALSE;
  }
  return paint->hdc;
}

BOOL EndPaint(HWND /*window*/, const PAINTSTRUCT* paint) {
  if (paint == nullptr || paint->hdc == nullptr) return FALSE;
  Close(paint->hdc);
  return TRUE;
}

bool EraseWithClassBrush(HWND window, HDC dc) {
  HBRUSH brush;
  RECT client{};
  {
    auto& table = WindowTable::Get();
    std::lock_guard lock(table.mutex());
    const auto record = table.Find(window);
    if (!record || dc == nullptr) return false;
    brush = record->windowClass->background;
    client = ClientOf(*record);
  }
  if (!brush) return false;
  dc->FillRect(client, brush);
  return true;
}

HBITMAP ComposeScreen() {
  const ScreenSize size = GetScreenSize();
  HBITMAP screen = Bitmap::Create(size.width, size.height, Surface::Rows::TopDown);
  if (!screen) return nullptr;
  auto target = DeviceContext::CreateForSurface(screen->surface(), {0, 0}, Region(screen->surface().bounds()));
  // The desktop behind the windows.
  target->FillSolidRect(screen->surface().bounds(), RGB(0, 0, 0));
  std::vector<std::pair<HBITMAP, RECT>> layers;
  {
    auto& table = WindowTable::Get();
    std::lock_guard lock(table.mutex());
    const auto& topLevels = table.topLevels();
    for (auto it = topLevels.rbegin(); it != topLevels.rend(); ++it) {
      const auto record = table.Find(*it);
      if (record && (record->style & WS_VISIBLE) != 0 && record->backing) layers.emplace_back(record->backing, record->bounds);
    }
  }
  for (const auto& [backing, bounds] : layers) {
    auto source = DeviceContext::CreateForSurface(backing->surface(), {0, 0}, Region(backing->surface().bounds()));
    target->BitBlt(bounds.left, bounds.top, std::min(RectWidth(bounds), backing->width()),
                   std::min(RectHeight(bounds), backing->height()), source.get(), 0, 0, SRCCOPY);
  }
  return screen;
}

}  // namespace platform
