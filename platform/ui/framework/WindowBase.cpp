/*
 * Binds framework objects to windows and routes their messages. CreateEx registers a twin class
 * whose procedure is FrameworkProcedure, and binds the object at the window's first message.
 * SubclassWindow binds an existing window by swapping its procedure. FrameworkProcedure finds the
 * object in a mutex-guarded map and calls WindowProc, which tries reflection, then the message
 * maps, then the displaced procedure. At WM_NCDESTROY it unbinds the object and calls
 * PostNcDestroy.
 */
#include "platform/ui/framework/WindowBase.h"

#include <mutex>
#include <unordered_map>

#include "platform/core/Text.h"
#include "platform/core/Win32Errors.h"
#include "platform/ui/window/Screen.h"

namespace platform {

namespace {

// The framework's window map: which object each bound window belongs to.
struct WindowMap {
  std::mutex mutex;
  std::unordered_map<HWND, CWindowBase*> objects;  // guarded by mutex
  // Class name (folded) to the procedure of the class it builds on, for the framework's
  // superclasses.
  std::unordered_map<std::u16string, WNDPROC> baseProcedures;  // guarded by mutex
};

WindowMap& Map() {
  // The map is never destroyed, so lookups made while the process exits still find a live map.
  static WindowMap& map = *new WindowMap;
  return map;
}

// The object being created on this thread; it is bound at the window's first message.
thread_local CWindowBase* tCreating = nullptr;
thread_local WNDPROC tCreatingProcedure = nullptr;

// The framework's twin of a class: same behaviour and background, but the framework procedure
// sees every message first.
std::u16string SuperclassOf(const char16_t* className) {
  // The twin's name is built from the folded class name, so each twin is registered once and its
  // base procedure is looked up by that key.
  const std::u16string twin = u"Framework:" + FoldCase(className);
  auto& map = Map();
  {
    std::lock_guard lock(map.mutex);
    if (map.baseProcedures.contains(twin)) return twin;
  }
  WNDCLASSW twinClass;
  // An unknown class gives an empty name, which CreateEx treats as failure.
  if (!GetClassInfoW(nullptr, className, &twinClass)) return {};
  const WNDPROC procedure = twinClass.lpfnWndProc;
  twinClass.lpfnWndProc = FrameworkProcedure;
  twinClass.lpszClassName = twin.c_str();
  RegisterClassW(&twinClass);
  std::lock_guard lock(map.mutex);
  map.baseProcedures[twin] = procedure;
  return twin;
}

WNDPROC BaseProcedureOf(const std::u16string& twin) {
  auto& map = Map();
  std::lock_guard lock(map.mutex);
  const auto found = map.baseProcedures.find(twin);
  return found != map.baseProcedures.end() ? found->second : nullptr;
}

}  // namespace

LRESULT FrameworkProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CWindowBase* object = CWindowBase::FromHandle(window);
  // The window's first message, which arrives before CreateWindowExW returns, binds it to the
  // object CreateEx left in tCreating. tCreating is cleared first, so windows created while that
  // message is handled are not bound to the same object.
  if (object == nullptr && tCreating != nullptr) {
    object = tCreating;
    tCreating = nullptr;
    object->Attach(window, tCreatingProcedure);
  }
  if (object == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  const LRESULT result = object->WindowProc(message, wParam, lParam);
  // The object is unbound at its final message, and PostNcDestroy runs after that.
  if (message == WM_NCDESTROY) {
    object->Detach();
    object->PostNcDestroy();
  }
  return result;
}

CWindowBase::~CWindowBase() {
  if (!window_) return;
  // Unsubclassing first restores the original procedure and unbinds, so the destruction messages
  // no longer reach this object.
  const HWND window = UnsubclassWindow();
  if (IsWindow(window)) ::platform::DestroyWindow(window);
}

const MessageMap* CWindowBase::ThisMessageMap() {
  static const MessageMap map{nullptr, {}};
  return &map;
}

CWindowBase* CWindowBase::FromHandle(HWND window) {
  auto& map = Map();
  std::lock_guard lock(map.mutex);
  const auto found = map.objects.find(window);
  return found != map.objects.end() ? found->second : nullptr;
}

void CWindowBase::Attach(HWND window, WNDPROC ownProcedure) {
  window_ = window;
  ownProcedure_ = ownProcedure;
  auto& map = Map();
  std::lock_guard lock(map.mutex);
  map.objects[window] = this;
}

void CWindowBase::Detach() {
  auto& map = Map();
  std::lock_guard lock(map.mutex);
  map.objects.erase(window_);
  window_ = HWND();
  subclassed_ = false;
}

bool CWindowBase::PreCreateWindow(CREATESTRUCTW& /*create*/) { return true; }

bool CWindowBase::CreateEx(DWORD exStyle, const char16_t* className, const char16_t* text, DWORD style,
                           const RECT& place, HWND parent, UINT id) {
  if (window_ || className == nullptr) return false;
  CREATESTRUCTW create;
  create.dwExStyle = exStyle;
  create.lpszClass = className;
  create.lpszName = text;
  create.style = static_cast<LONG>(style);
  create.x = place.left;
  create.y = place.top;
  create.cx = RectWidth(place);
  create.cy = RectHeight(place);
  create.hwndParent = parent;
  create.hMenu = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id));
  // PreCreateWindow may change the request, including the class; the twin is made from the class
  // it leaves.
  if (!PreCreateWindow(create)) return false;
  const std::u16string twin = SuperclassOf(create.lpszClass);
  if (twin.empty()) return false;
  tCreating = this;
  // The twin's base procedure becomes ownProcedure_, to which DefWindowProc forwards unhandled
  // messages.
  tCreatingProcedure = BaseProcedureOf(twin);
  const HWND window = CreateWindowExW(create.dwExStyle, twin.c_str(), create.lpszName, static_cast<DWORD>(create.style),
                                      create.x, create.y, create.cx, create.cy, create.hwndParent, create.hMenu,
                                      nullptr, nullptr);
  tCreating = nullptr;
  return window && window_ == window;
}

bool CWindowBase::SubclassWindow(HWND window) {
  // Refuses when this object is already bound, the handle is not a window, or another object owns
  // it.
  if (window_ || !IsWindow(window) || FromHandle(window) != nullptr) return false;
  // The window is attached before PreSubclassWindow and the swap, so the first message through
  // FrameworkProcedure already finds this object; the old procedure is kept in ownProcedure_.
  Attach(window, nullptr);
  PreSubclassWindow();
  ownProcedure_ = reinterpret_cast<WNDPROC>(SetWindowLongW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&FrameworkProcedure)));
  subclassed_ = true;
  return true;
}

bool CWindowBase::SubclassDlgItem(UINT id, HWND parent) { return SubclassWindow(GetDlgItem(parent, static_cast<int>(id))); }

HWND CWindowBase::UnsubclassWindow() {
  const HWND window = window_;
  if (!window) return window;
  // The saved procedure is restored only for subclassed windows; created twins keep
  // FrameworkProcedure as their class procedure.
  if (subclassed_ && IsWindow(window)) SetWindowLongW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(ownProcedure_));
  Detach();
  return window;
}

bool CWindowBase::DestroyWindow() { return window_ && ::platform::DestroyWindow(window_); }

void CWindowBase::CenterWindow() {
  if (!window_) return;
  RECT place;
  GetWindowRect(window_, &place);
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const HWND parent = GetParent(window_);
  const bool child = (GetWindowLongW(window_, GWL_STYLE) & WS_CHILD) != 0;
  // A child is centred in its parent's client area, and any other window on the screen: a 100-wide
  // window on a 1000-wide screen goes to left 450.
  if (child && parent) GetClientRect(parent, &area);
  const int left = area.left + (RectWidth(area) - RectWidth(place)) / 2;
  const int top = area.top + (RectHeight(area) - RectHeight(place)) / 2;
  SetWindowPos(window_, {}, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

LRESULT CWindowBase::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Unhandled messages go to the procedure the framework displaced, so the control keeps its
  // normal behaviour.
  if (ownProcedure_ != nullptr) return CallWindowProcW(ownProcedure_, window_, message, wParam, lParam);
  return DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT CWindowBase::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (OnWndMsg(message, wParam, lParam, result)) return result;
  return DefWindowProc(message, wParam, lParam);
}

bool CWindowBase::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // A control handles its own notifications first, as a reflected message.
  if ((message == WM_COMMAND && lParam != 0) || message == WM_NOTIFY || message == WM_DRAWITEM) {
    if (ReflectToControl(window_, message, wParam, lParam, &result)) return true;
  }
  const MessageRoute* route = FindRoute(GetMessageMap(), message, wParam, lParam);
  if (route == nullptr) return false;
  const LRESULT answer = route->handler(*this, message, wParam, lParam);
  if (route->kind == MessageRoute::Kind::ReflectedNotify || route->kind == MessageRoute::Kind::ReflectedCommand) {
    SetReflectedResult(answer);
  }
  result = answer;
  return true;
}

const MessageRoute* FindRoute(const MessageMap* map, UINT message, WPARAM wParam, LPARAM lParam) {
  using Kind = MessageRoute::Kind;
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  // Each map is searched before its base, so the first matching route of the most derived class
  // wins.
  for (; map != nullptr; map = map->base) {
    for (const MessageRoute& route : map->routes) {
      switch (route.kind) {
        case Kind::Message:
          // A route with message 0 is a range: with first WM_USER+1 and last WM_USER+5 it takes
          // every message in between.
          if (route.message != 0 ? route.message == message : (message >= route.first && message <= route.last)) return &route;
          break;
        case Kind::Command:
        case Kind::CommandRange:
          // Command and CommandRange share this test; a single id is a range of one, and codes
          // above 1 are control notifications.
          if (message == WM_COMMAND && code <= 1 && id >= route.first && id <= route.last) return &route;
          break;
        case Kind::ControlCommand:
          if (message == WM_COMMAND && id == route.first && code == route.code) return &route;
          break;
        case Kind::Notify: {
          const auto* header = reinterpret_cast<const NMHDR*>(lParam);
          if (message == WM_NOTIFY && header != nullptr && header->idFrom == route.first && header->code == route.code) {
            return &route;
          }
          break;
        }
        case Kind::ReflectedNotify: {
          const auto* header = reinterpret_cast<const NMHDR*>(lParam);
          // Reflected notifications match on the code alone, since the control receiving them is
          // the one that sent them.
          if (message == OCM_NOTIFY && header != nullptr && header->code == route.code) return &route;
          break;
        }
        case Kind::ReflectedCommand:
          if (message == OCM_COMMAND && code == route.code) return &route;
          break;
      }
    }
  }
  return nullptr;
}

}  // namespace platform
