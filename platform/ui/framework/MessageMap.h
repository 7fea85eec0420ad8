// Message maps: each window class of the framework lists the messages it handles in a table of
// typed routes, and names the table of its base class, which is searched after its own.
//
//   const MessageMap* CMyDialog::GetMessageMap() const {
//     using R = Routes<CMyDialog>;
//     static const MessageMap map{CDialogBase::ThisMessageMap(), {
//         R::Message(WM_PAINT, &CMyDialog::OnPaint),
//         R::Command(32777, &CMyDialog::OnNewCard),
//         R::CommandRange(WM_USER + 3000, WM_USER + 3008, &CMyDialog::OnCardMessage),
//     }};
//     return &map;
//   }
#pragma once

#include <functional>
#include <vector>

#include "platform/ui/controls/Controls.h"
#include "platform/ui/window/Messages.h"
#include "platform/ui/window/WindowTypes.h"

namespace platform {

class CWindowBase;

struct MessageRoute {
  enum class Kind {
    Message,            // a window message
    Command,            // WM_COMMAND from a menu, an accelerator or a button click
    CommandRange,       // the same for a range of ids
    ControlCommand,     // WM_COMMAND with a control's notification code (EN_CHANGE ...)
    Notify,             // WM_NOTIFY from a child
    ReflectedNotify,    // a child's WM_NOTIFY reflected back to the child itself
    ReflectedCommand,   // a child's WM_COMMAND notification reflected back to it
  };
  Kind kind = Kind::Message;
  UINT message = 0;
  UINT first = 0;
  UINT last = 0;
  UINT code = 0;
  std::function<LRESULT(CWindowBase& window, UINT message, WPARAM wParam, LPARAM lParam)> handler;
};

struct MessageMap {
  const MessageMap* base = nullptr;
  std::vector<MessageRoute> routes;
};

// Route builders for class T; each adapts a typed member function.
template <class T>
struct Routes {
  using Kind = MessageRoute::Kind;

  static MessageRoute Message(UINT message, LRESULT (T::*handler)(WPARAM, LPARAM)) {
    return {Kind::Message, message, 0, 0, 0, [handler](CWindowBase& window, UINT, WPARAM wParam, LPARAM lParam) {
              return (static_cast<T&>(window).*handler)(wParam, lParam);
            }};
  }
  // A range of messages (WM_USER + n, say); the handler gets the message number.
  static MessageRoute MessageRange(UINT first, UINT last, LRESULT (T::*handler)(UINT, WPARAM, LPARAM)) {
    return {Kind::Message, 0, first, last, 0, [handler](CWindowBase& window, UINT message, WPARAM wParam, LPARAM lParam) {
              return (static_cast<T&>(window).*handler)(message, wParam, lParam);
            }};
  }
  static MessageRoute Command(UINT id, void (T::*handler)()) {
    return {Kind::Command, WM_COMMAND, id, id, 0, [handler](CWindowBase& window, UINT, WPARAM, LPARAM) -> LRESULT {
              (static_cast<T&>(window).*handler)();
              return 0;
            }};
  }
  static MessageRoute CommandRange(UINT first, UINT last, void (T::*handler)(UINT id)) {
    return {Kind::CommandRange, WM_COMMAND, first, last, 0, [handler](CWindowBase& window, UINT, WPARAM wParam, LPARAM) -> LRESULT {
              (static_cast<T&>(window).*handler)(LOWORD(wParam));
              return 0;
            }};
  }
  static MessageRoute ControlCommand(UINT id, WORD code, void (T::*handler)()) {
    return {Kind::ControlCommand, WM_COMMAND, id, id, code, [handler](CWindowBase& window, UINT, WPARAM, LPARAM) -> LRESULT {
              (static_cast<T&>(window).*handler)();
              return 0;
            }};
  }
  static MessageRoute Notify(UINT id, UINT code, LRESULT (T::*handler)(NMHDR*)) {
    return {Kind::Notify, WM_NOTIFY, id, id, code, [handler](CWindowBase& window, UINT, WPARAM, LPARAM lParam) {
              return (static_cast<T&>(window).*handler)(reinterpret_cast<NMHDR*>(lParam));
            }};
  }
  static MessageRoute ReflectedNotify(UINT code, LRESULT (T::*handler)(NMHDR*)) {
    return {Kind::ReflectedNotify, OCM_NOTIFY, 0, 0, code, [handler](CWindowBase& window, UINT, WPARAM, LPARAM lParam) {
              return (static_cast<T&>(window).*handler)(reinterpret_cast<NMHDR*>(lParam));
            }};
  }
  static MessageRoute ReflectedCommand(WORD code, void (T::*handler)()) {
    return {Kind::ReflectedCommand, OCM_COMMAND, 0, 0, code, [handler](CWindowBase& window, UINT, WPARAM, LPARAM) -> LRESULT {
              (static_cast<T&>(window).*handler)();
              return 0;
            }};
  }
};

// The route that takes the message, searching the map and then its bases; null for none.
const MessageRoute* FindRoute(const MessageMap* map, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform
