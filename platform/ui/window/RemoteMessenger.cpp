#include "platform/ui/window/RemoteMessenger.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "platform/core/Debug.h"
#include "platform/core/LittleEndian.h"
#include "platform/core/Text.h"
#include "platform/core/Win32Errors.h"
#include "platform/ipc/Listener.h"
#include "platform/ui/window/Dispatch.h"
#include "platform/ui/window/Messages.h"
#include "platform/ui/window/User.h"
#include "platform/ui/window/WindowDirectory.h"
#include "platform/ui/window/WindowTable.h"

namespace platform::remote {

namespace {

using Clock = MessageQueue::Clock;
using Bytes = std::span<const std::byte>;

constexpr std::uint32_t kRequestMagic = 0x4D574E56;  // "VNWM"
constexpr std::size_t kRequestSize = 40;
constexpr std::size_t kReplySize = 16;
// hwnd 0 in a request: every top-level window of the receiving program.
constexpr std::uint64_t kAllTopLevels = 0;
// A client that connects and says nothing is dropped after this long.
constexpr std::chrono::milliseconds kRequestWait{1000};

// 64-bit fields as their two 32-bit halves, low first.
void Store64(std::span<std::byte> bytes, std::size_t at, std::uint64_t value) {
  Store32(bytes, at, static_cast<std::uint32_t>(value));
  Store32(bytes, at + 4, static_cast<std::uint32_t>(value >> 32));
}
std::uint64_t Load64(Bytes bytes, std::size_t at) {
  return Load32(bytes, at) | (static_cast<std::uint64_t>(Load32(bytes, at + 4)) << 32);
}

// Layout (little-endian): magic u32, delivery u32, window u64, message u32, reserved u32,
// wParam u64, lParam u64.
struct Request {
  Delivery delivery = Delivery::Post;
  std::uint64_t window = 0;
  UINT message = 0;
  std::uint64_t wParam = 0;
  std::uint64_t lParam = 0;
};

std::array<std::byte, kRequestSize> Encode(const Request& request) {
  std::array<std::byte, kRequestSize> bytes{};
  Store32(bytes, 0, kRequestMagic);
  Store32(bytes, 4, static_cast<std::uint32_t>(request.delivery));
  Store64(bytes, 8, request.window);
  Store32(bytes, 16, request.message);
  Store64(bytes, 24, request.wParam);
  Store64(bytes, 32, request.lParam);
  return bytes;
}

std::optional<Request> Decode(Bytes bytes) {
  if (bytes.size() != kRequestSize || Load32(bytes, 0) != kRequestMagic) return std::nullopt;
  Request request;
  const std::uint32_t delivery = Load32(bytes, 4);
  if (delivery < 1 || delivery > 3) return std::nullopt;
  request.delivery = static_cast<Delivery>(delivery);
  request.window = Load64(bytes, 8);
  request.message = Load32(bytes, 16);
  request.wParam = Load64(bytes, 24);
  request.lParam = Load64(bytes, 32);
  return request;
}

// Layout: status u32 (1 delivered, 0 no such window), reserved u32, result u64.
void SendReply(const ipc::Connection& connection, bool delivered, LRESULT result) {
  std::array<std::byte, kReplySize> bytes{};
  Store32(bytes, 0, delivered ? 1 : 0);
  Store64(bytes, 8, static_cast<std::uint64_t>(result));
  // The sender may have given up (time-out); a failed send is then expected.
  (void)connection.SendMessage(bytes, kReplySize);
}

// One accepted connection, shared by the reply callbacks that answer on it.
void Serve(const std::shared_ptr<const ipc::Connection>& connection, const Request& request) {
  auto& table = WindowTable::Get();
  std::vector<std::pair<HWND, std::shared_ptr<MessageQueue>>> targets;
  {
    std::lock_guard lock(table.mutex());
    if (request.window == kAllTopLevels) {
      for (HWND topLevel : table.topLevels()) {
        if (const auto record = table.Find(topLevel); record && !record->destroying) {
          targets.emplace_back(topLevel, record->queue);
        }
      }
    } else if (const auto record = table.Find(HWND::FromValue(request.window))) {
      targets.emplace_back(record->handle, record->queue);
    }
  }
  if (targets.empty()) {
    SendReply(*connection, request.window == kAllTopLevels, 0);
    return;
  }
  const auto wParam = static_cast<WPARAM>(request.wParam);
  const auto lParam = static_cast<LPARAM>(request.lParam);
  if (request.delivery != Delivery::Send) {
    for (const auto& [window, queue] : targets) {
      if (request.delivery == Delivery::Post) {
        queue->Post(MSG{window, request.message, wParam, lParam, 0});
      } else {
        queue->Send(SentMessage{window, request.message, wParam, lParam, nullptr});
      }
    }
    SendReply(*connection, true, 0);
    return;
  }
  // The reply goes out when the last receiver has answered.
  const auto pending = std::make_shared<std::atomic<std::size_t>>(targets.size());
  for (const auto& [window, queue] : targets) {
    queue->Send(SentMessage{window, request.message, wParam, lParam, [connection, pending](LRESULT result) {
                              if (--*pending == 0) SendReply(*connection, true, result);
                            }});
  }
}

// This program's socket, and the thread that takes one request from each connection.
class Listener {
 public:
  Listener() {
    std::filesystem::path path;
    try {
      path = directory::SocketOf(::getpid());
    } catch (const std::exception&) {
      DebugOutput(u"window system: no runtime folder; other programs cannot reach this one\r\n");
      return;
    }
    ipc::IpcResult<ipc::Listener> listener = ipc::Listener::Listen(path, ipc::SocketKind::Packet);
    if (!listener) {
      DebugOutput(u"window system: cannot listen for other programs' messages: " +
                  Utf8ToUtf16(ipc::Describe(listener.error())) + u"\r\n");
      return;
    }
    listener_.emplace(std::move(*listener));
    thread_ = std::thread([this] { Run(); });
  }

  ~Listener() {
    if (thread_.joinable()) {
      listener_->Shutdown();
      thread_.join();
    }
    listener_.reset();
    directory::Withdraw();
  }

  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

 private:
  void Run() {
    for (;;) {
      ipc::IpcResult<ipc::Connection> accepted = listener_->Accept();
      if (!accepted) {
        if (accepted.error() == ipc::IpcError::Closed) return;
        continue;
      }
      const auto connection = std::make_shared<const ipc::Connection>(std::move(*accepted));
      if (!connection->WaitReadable(kRequestWait)) continue;
      const ipc::IpcResult<std::vector<std::byte>> bytes = connection->ReceiveMessage(kRequestSize);
      if (!bytes) continue;
      if (const auto request = Decode(*bytes)) Serve(connection, *request);
    }
  }

  std::optional<ipc::Listener> listener_;  // set before the thread starts; reset after it ends
  std::thread thread_;
};

// One request to one program; the reply's (delivered, result), or nothing.
std::optional<std::pair<bool, LRESULT>> Exchange(pid_t process, const Request& request, UINT timeout) {
  std::optional<ipc::Connection> socket;
  try {
    // Only a program of this user is talked to.
    ipc::IpcResult<ipc::Connection> connected =
        ipc::Connection::Connect(directory::SocketOf(process), ipc::SocketKind::Packet);
    if (connected) socket.emplace(std::move(*connected));
  } catch (const std::exception&) {
  }
  if (!socket || !socket->SendMessage(Encode(request), kRequestSize)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return std::nullopt;
  }
  // While waiting, this thread answers messages sent to it, so two programs sending to each
  // other do not stall.
  const auto self = MessageQueue::ForThisThread();
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
  for (;;) {
    HandleSentMessages(*self);
    if (self->Wait(deadline, socket->descriptor())) break;
    if (Clock::now() >= deadline) {
      SetLastError(ERROR_TIMEOUT);
      return std::nullopt;
    }
  }
  const ipc::IpcResult<std::vector<std::byte>> reply = socket->ReceiveMessage(kReplySize);
  if (!reply || reply->size() != kReplySize) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return std::nullopt;
  }
  return std::make_pair(Load32(*reply, 0) == 1, static_cast<LRESULT>(Load64(*reply, 8)));
}

}  // namespace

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

std::optional<LRESULT> Deliver(HWND window, Delivery delivery, UINT message, WPARAM wParam, LPARAM lParam,
                               UINT timeout) {
  Request request{delivery, window.value(), message, wParam, static_cast<std::uint64_t>(lParam)};
  const auto reply = Exchange(static_cast<pid_t>(window.process()), request, timeout);
  if (!reply) return std::nullopt;
  if (!reply->first) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return std::nullopt;
  }
  return delivery == Delivery::Send ? reply->second : 1;
}

void Broadcast(Delivery delivery, UINT message, WPARAM wParam, LPARAM lParam, UINT timeout) {
  const Request request{delivery, kAllTopLevels, message, wParam, static_cast<std::uint64_t>(lParam)};
  for (const directory::Program& program : directory::OtherPrograms()) {
    if (!program.windows.empty()) Exchange(program.process, request, timeout);
  }
}

void EnsureListening() {
  static std::once_flag started;
  std::call_once(started, [] {
    static Listener listener;
  });
}

}  // namespace platform::remote
