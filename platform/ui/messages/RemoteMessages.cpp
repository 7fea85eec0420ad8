/*
 * Carries one window message to another program over that program's socket and reads back its
 * reply. Deliver and Broadcast build a Request. Exchange connects to the receiver's socket, found
 * through the window directory, and sends the encoded request. It then waits through the given
 * ReplyWait until the time-out and decodes the reply. Failures set the last error:
 * ERROR_INVALID_WINDOW_HANDLE when the peer is unreachable or answers badly, and ERROR_TIMEOUT
 * when the wait gives up. CarriesPointer lets callers refuse messages whose parameters would mean
 * nothing in another process.
 */
#include "platform/ui/messages/RemoteMessages.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <exception>

#include "platform/core/Win32Errors.h"
#include "platform/ipc/Connection.h"
#include "platform/ui/messages/WindowDirectory.h"
#include "platform/ui/window/Messages.h"

namespace platform::remote {

namespace {

// One request to one program; its reply, or nothing (last error set).
std::optional<Reply> Exchange(pid_t process, const Request& request, UINT timeout, const ReplyWait& wait) {
  // This is optional because connecting may either fail or throw, and both cases end with no
  // socket.
  std::optional<ipc::Connection> socket;
  try {
    // Connect checks that the listener belongs to this user.
    ipc::IpcResult<ipc::Connection> connected =
        ipc::Connection::Connect(directory::SocketOf(process), ipc::SocketKind::Packet);
    if (connected) socket.emplace(std::move(*connected));
  } catch (const std::exception&) {
  }
  // A failed connect and a failed send are both reported as an invalid window, not as a separate
  // network error.
  if (!socket || !socket->SendMessage(Encode(request), kRequestSize)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return std::nullopt;
  }
  // The time-out is counted from after the request is sent. With WaitForReply, a time-out of 0
  // polls once and does not block.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
  if (!wait(socket->descriptor(), deadline)) {
    SetLastError(ERROR_TIMEOUT);
    return std::nullopt;
  }
  const ipc::IpcResult<std::vector<std::byte>> bytes = socket->ReceiveMessage(kReplySize);
  // A failed or wrongly sized read decodes to nothing and is reported as an invalid window.
  const std::optional<Reply> reply = bytes ? DecodeReply(*bytes) : std::nullopt;
  if (!reply) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return reply;
}

}  // namespace

bool WaitForReply(int descriptor, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // The time left is recomputed on each pass, so a poll interrupted by a signal resumes with
    // only the remaining time. Rounding up turns a 0.4 ms remainder into a 1 ms poll rather than
    // 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd readable{descriptor, POLLIN, 0};
    // Once the deadline has passed, poll gets 0 and returns at once.
    const int ready = ::poll(&readable, 1, static_cast<int>(std::max<decltype(left)>(left, 0)));
    if (ready > 0) return true;
    if (ready == 0) return false;
    // Only EINTR retries; any other poll error is answered like a time-out.
    if (errno != EINTR) return false;
  }
}

bool CarriesPointer(UINT message, WPARAM /*wParam*/, LPARAM lParam) {
  switch (message) {
    // Structures, texts, device contexts, menus and callbacks live in the sender's memory.
    case WM_CREATE:
    case WM_NCCREATE:
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_PAINT:
    case WM_ERASEBKGND:
    case WM_WINDOWPOSCHANGED:
    case 0x0046:  // WM_WINDOWPOSCHANGING
    case 0x0024:  // WM_GETMINMAXINFO
    case 0x002B:  // WM_DRAWITEM
    case 0x002C:  // WM_MEASUREITEM
    case 0x002D:  // WM_DELETEITEM
    case 0x0039:  // WM_COMPAREITEM
    case 0x004A:  // WM_COPYDATA
    case WM_NOTIFY:
    case WM_HELP:
    case 0x0083:  // WM_NCCALCSIZE
    case WM_INITMENUPOPUP:
    case 0x0132:  // WM_CTLCOLORMSGBOX .. WM_CTLCOLORSTATIC
    case 0x0133:
    case 0x0134:
    case 0x0135:
    case 0x0136:
    case 0x0137:
    case WM_CTLCOLORSTATIC:
      return true;
    // These carry a text or structure only when lParam is set.
    case WM_SETTINGCHANGE:
    case WM_DEVICECHANGE:
    case WM_TIMER:
      return lParam != 0;
    default:
      return false;
  }
}

std::optional<LRESULT> Deliver(HWND window, Delivery delivery, UINT message, WPARAM wParam, LPARAM lParam, UINT timeout,
                               const ReplyWait& wait) {
  // A negative lParam such as -1 travels as all ones; the receiver converts it back.
  const Request request{delivery, window.value(), message, wParam, static_cast<std::uint64_t>(lParam)};
  // The receiving process is read from the handle itself, so sending to one window needs no
  // directory lookup.
  const std::optional<Reply> reply = Exchange(static_cast<pid_t>(window.process()), request, timeout, wait);
  if (!reply) return std::nullopt;
  if (!reply->delivered) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return std::nullopt;
  }
  // Post and Notify drop the receiver's result and answer 1.
  return delivery == Delivery::Send ? reply->result : 1;
}

void Broadcast(Delivery delivery, UINT message, WPARAM wParam, LPARAM lParam, UINT timeout, Reach reach,
               const ReplyWait& wait) {
  const Request request{delivery, kAllTopLevels, message, wParam, static_cast<std::uint64_t>(lParam)};
  const std::vector<directory::Program> programs =
      reach == Reach::EveryProgram ? directory::EveryProgram() : directory::OtherPrograms();
  // The receivers are served one after another and each result is discarded, so a dead or slow
  // program costs its own time-out before the next program is tried.
  for (const directory::Program& program : programs) {
    // Programs that published no windows are skipped without connecting.
    if (!program.windows.empty()) Exchange(program.process, request, timeout, wait);
  }
}

}  // namespace platform::remote
