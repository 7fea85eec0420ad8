#include "platform/ui/window/RemoteMessenger.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/core/Debug.h"
#include "platform/core/Text.h"
#include "platform/core/Win32Errors.h"
#include "platform/ui/window/Dispatch.h"
#include "platform/ui/window/Messages.h"
#include "platform/ui/window/User.h"
#include "platform/ui/window/WindowDirectory.h"
#include "platform/ui/window/WindowTable.h"

namespace platform::remote {

namespace {

using Clock = MessageQueue::Clock;

constexpr std::uint32_t kRequestMagic = 0x4D574E56;  // "VNWM"
constexpr std::size_t kRequestSize = 40;
constexpr std::size_t kReplySize = 16;
// hwnd 0 in a request: every top-level window of the receiving program.
constexpr std::uint64_t kAllTopLevels = 0;

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

void Put32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void Put64(std::uint8_t* out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
std::uint32_t Get32(const std::uint8_t* in) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}
std::uint64_t Get64(const std::uint8_t* in) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | in[i];
  return value;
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

std::array<std::uint8_t, kRequestSize> Encode(const Request& request) {
  std::array<std::uint8_t, kRequestSize> bytes{};
  Put32(&bytes[0], kRequestMagic);
  Put32(&bytes[4], static_cast<std::uint32_t>(request.delivery));
  Put64(&bytes[8], request.window);
  Put32(&bytes[16], request.message);
  Put64(&bytes[24], request.wParam);
  Put64(&bytes[32], request.lParam);
  return bytes;
}

std::optional<Request> Decode(const std::uint8_t* bytes, std::size_t size) {
  if (size != kRequestSize || Get32(bytes) != kRequestMagic) return std::nullopt;
  Request request;
  const std::uint32_t delivery = Get32(bytes + 4);
  if (delivery < 1 || delivery > 3) return std::nullopt;
  request.delivery = static_cast<Delivery>(delivery);
  request.window = Get64(bytes + 8);
  request.message = Get32(bytes + 16);
  request.wParam = Get64(bytes + 24);
  request.lParam = Get64(bytes + 32);
  return request;
}

// Layout: status u32 (1 delivered, 0 no such window), reserved u32, result u64.
void SendReply(int fd, bool delivered, LRESULT result) {
  std::array<std::uint8_t, kReplySize> bytes{};
  Put32(&bytes[0], delivered ? 1 : 0);
  Put64(&bytes[8], static_cast<std::uint64_t>(result));
  // The sender may have given up (time-out); a failed write is then expected.
  [[maybe_unused]] const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

bool SameUser(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid();
}

sockaddr_un AddressOf(const std::filesystem::path& path, bool& fits) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  fits = text.size() < sizeof address.sun_path;
  if (fits) std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// One accepted connection; shared by the reply callbacks that answer on it.
struct Connection {
  explicit Connection(int fd) : socket(fd) {}
  UniqueFd socket;
};

void Serve(const std::shared_ptr<Connection>& connection, const Request& request) {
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
    SendReply(connection->socket.get(), request.window == kAllTopLevels, 0);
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
    SendReply(connection->socket.get(), true, 0);
    return;
  }
  // The reply goes out when the last receiver has answered.
  const auto pending = std::make_shared<std::atomic<std::size_t>>(targets.size());
  for (const auto& [window, queue] : targets) {
    queue->Send(SentMessage{window, request.message, wParam, lParam, [connection, pending](LRESULT result) {
                              if (--*pending == 0) SendReply(connection->socket.get(), true, result);
                            }});
  }
}

class Listener {
 public:
  Listener() : stop_(::eventfd(0, EFD_CLOEXEC)) {
    try {
      path_ = directory::SocketOf(::getpid());
    } catch (const std::exception&) {
      DebugOutput(u"window system: no runtime folder; other programs cannot reach this one\r\n");
      return;
    }
    bool fits = false;
    const sockaddr_un address = AddressOf(path_, fits);
    UniqueFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!fits || socket.get() < 0 || stop_.get() < 0) {
      DebugOutput(u"window system: cannot listen for other programs' messages\r\n");
      return;
    }
    ::unlink(path_.c_str());
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path_.c_str(), 0600) != 0 || ::listen(socket.get(), 16) != 0) {
      DebugOutput(u"window system: cannot listen for other programs' messages\r\n");
      return;
    }
    listening_ = ::dup(socket.get());
    thread_ = std::thread([this] { Run(); });
  }

  ~Listener() {
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = ::write(stop_.get(), &one, sizeof one);
      thread_.join();
    }
    if (listening_ >= 0) ::close(listening_);
    directory::Withdraw();
  }

  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

 private:
  void Run() {
    for (;;) {
      pollfd fds[2] = {{listening_, POLLIN, 0}, {stop_.get(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if ((fds[1].revents & POLLIN) != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      const int fd = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      auto connection = std::make_shared<Connection>(fd);
      if (!SameUser(fd)) continue;
      // A client that connects and says nothing is dropped after a second.
      pollfd readable{fd, POLLIN, 0};
      if (::poll(&readable, 1, 1000) <= 0) continue;
      std::array<std::uint8_t, kRequestSize + 1> bytes{};
      const ssize_t got = ::recv(fd, bytes.data(), bytes.size(), 0);
      if (got <= 0) continue;
      if (const auto request = Decode(bytes.data(), static_cast<std::size_t>(got))) Serve(connection, *request);
    }
  }

  std::filesystem::path path_;
  UniqueFd stop_;
  int listening_ = -1;
  std::thread thread_;
};

// Connects to a program's socket, checking that the same user serves it.
std::optional<int> Connect(pid_t process) {
  bool fits = false;
  sockaddr_un address{};
  try {
    address = AddressOf(directory::SocketOf(process), fits);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!fits) return std::nullopt;
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || !SameUser(fd)) {
    ::close(fd);
    return std::nullopt;
  }
  return fd;
}

// One request to one program; the reply's (delivered, result), or nothing.
std::optional<std::pair<bool, LRESULT>> Exchange(pid_t process, const Request& request, UINT timeout) {
  const auto fd = Connect(process);
  if (!fd) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return std::nullopt;
  }
  UniqueFd socket(*fd);
  const auto bytes = Encode(request);
  if (::send(socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return std::nullopt;
  }
  // While waiting, this thread answers messages sent to it, so two programs sending to each
  // other do not stall.
  const auto self = MessageQueue::ForThisThread();
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
  for (;;) {
    HandleSentMessages(*self);
    if (self->Wait(deadline, socket.get())) break;
    if (Clock::now() >= deadline) {
      SetLastError(ERROR_TIMEOUT);
      return std::nullopt;
    }
  }
  std::array<std::uint8_t, kReplySize> reply{};
  if (::recv(socket.get(), reply.data(), reply.size(), 0) != static_cast<ssize_t>(kReplySize)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return std::nullopt;
  }
  return std::make_pair(Get32(&reply[0]) == 1, static_cast<LRESULT>(Get64(&reply[8])));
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
