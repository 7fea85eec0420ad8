#include "platform/ui/automation/AutomationServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/core/Debug.h"
#include "platform/core/Text.h"
#include "platform/ui/automation/KeyNames.h"
#include "platform/ui/automation/WindowTree.h"
#include "platform/ui/gdi/PngWriter.h"
#include "platform/ui/window/Input.h"
#include "platform/ui/window/Screen.h"
#include "platform/ui/window/WindowDirectory.h"

namespace platform {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Timers due sooner than this count as work in progress (animations, deferred layouts).
constexpr auto kPendingTimer = std::chrono::milliseconds(100);
constexpr std::uint32_t kDefaultIdleTimeout = 5000;
constexpr std::uint32_t kFrameTimeout = 2000;

// The program's thread has nothing to do: it waits for messages, none are queued, none were
// taken since the last look, and no timer falls due soon.
bool Settled(const MessageQueue& queue, std::uint64_t& lastActivity) {
  const std::uint64_t activity = queue.activity();
  const bool quiet = activity == lastActivity;
  lastActivity = activity;
  if (!quiet || !queue.waiting() || queue.HasPosted() || queue.HasSent()) return false;
  const auto timer = queue.NextTimerDue();
  return !timer || *timer > Clock::now() + kPendingTimer;
}

bool WaitIdle(const MessageQueue& queue, std::uint32_t timeout) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
  std::uint64_t lastActivity = queue.activity();
  int quietLooks = 0;
  while (Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    quietLooks = Settled(queue, lastActivity) ? quietLooks + 1 : 0;
    if (quietLooks >= 2) return true;
  }
  return false;
}

json Failure(const std::string& why) { return {{"ok", false}, {"error", why}}; }

POINT PointOf(const json& request, const char* x, const char* y) { return {request.at(x).get<int>(), request.at(y).get<int>()}; }

class AutomationServer {
 public:
  explicit AutomationServer(AutomationHost host) : host_(std::move(host)) {}

  bool Listen() {
    const std::string path = AutomationSocketOf(::getpid()).string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    listening_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::unlink(path.c_str());
    if (listening_ < 0 || ::bind(listening_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(listening_, 4) != 0) {
      return false;
    }
    std::thread([this] { Run(); }).detach();
    return true;
  }

 private:
  // Serves for the program's whole life; the process's end closes the socket.
  void Run() {
    for (;;) {
      const int fd = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      ucred peer{};
      socklen_t length = sizeof peer;
      if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
        ::close(fd);
        continue;
      }
      // Each client has its own thread, so a test and uictl can talk to the program at once.
      std::thread([this, fd] {
        Serve(fd);
        ::close(fd);
      }).detach();
    }
  }

  void Serve(int fd) {
    std::string pending;
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      pending.append(buffer, static_cast<std::size_t>(got));
      for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        const std::string answer = Answer(line).dump() + "\n";
        if (::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(answer.size())) return;
      }
    }
  }

  json Answer(const std::string& line) {
    try {
      return Handle(json::parse(line));
    } catch (const json::exception& error) {
      return Failure(std::string("bad request: ") + error.what());
    }
  }

  json Idle(const json& request) {
    const auto timeout = request.value("timeout", kDefaultIdleTimeout);
    return WaitIdle(*host_.uiQueue, timeout) ? json{{"ok", true}} : Failure("the program did not settle");
  }

  json Handle(const json& request) {
    const std::string command = request.at("command").get<std::string>();
    if (command == "status") {
      const ScreenSize screen = GetScreenSize();
      return {{"ok", true},
              {"pid", ::getpid()},
              {"display", host_.displayName()},
              {"frames", host_.framesPresented()},
              {"screen", {{"width", screen.width}, {"height", screen.height}}}};
    }
    if (command == "tree") return {{"ok", true}, {"windows", DescribeWindows()}};
    if (command == "idle") return Idle(request);
    if (command == "tap") {
      const POINT point = PointOf(request, "x", "y");
      input::StylusDown(point);
      input::StylusUp(point);
      return Idle(request);
    }
    if (command == "hold") {
      const POINT point = PointOf(request, "x", "y");
      input::StylusDown(point);
      std::this_thread::sleep_for(std::chrono::milliseconds(request.value("ms", 1000)));
      input::StylusUp(point);
      return Idle(request);
    }
    if (command == "drag") {
      const POINT from = PointOf(request, "x1", "y1");
      const POINT to = PointOf(request, "x2", "y2");
      const int steps = std::max(1, request.value("steps", 8));
      input::StylusDown(from);
      for (int step = 1; step <= steps; ++step) {
        input::StylusMove({from.x + (to.x - from.x) * step / steps, from.y + (to.y - from.y) * step / steps});
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      input::StylusUp(to);
      return Idle(request);
    }
    if (command == "key") {
      const auto key = VirtualKeyFromName(request.at("name").get<std::string>());
      if (!key) return Failure("unknown key name");
      input::KeyDown(*key);
      input::KeyUp(*key);
      return Idle(request);
    }
    if (command == "text") {
      input::Type(Utf8ToUtf16(request.at("text").get<std::string>()));
      return Idle(request);
    }
    if (command == "rotate") {
      RotateScreen();
      return Idle(request);
    }
    if (command == "shot") return Shot(request);
    return Failure("unknown command " + command);
  }

  json Shot(const json& request) {
    const std::string path = request.at("path").get<std::string>();
    if (!WaitIdle(*host_.uiQueue, request.value("timeout", kDefaultIdleTimeout))) return Failure("the program did not settle");
    const bool fromDisplay = request.value("source", std::string("screen")) == "display";
    const HBITMAP picture = fromDisplay ? host_.displayedFrame(kFrameTimeout) : ComposeScreen();
    if (!picture) return Failure("no picture to save");
    if (!SavePng(picture, path)) return Failure("cannot write " + path);
    return {{"ok", true}, {"width", picture->width()}, {"height", picture->height()}};
  }

  AutomationHost host_;
  int listening_ = -1;
};

}  // namespace

std::filesystem::path AutomationSocketOf(pid_t process) {
  return directory::Folder() / (std::to_string(process) + ".automation");
}

void StartAutomation(AutomationHost host) {
  static std::once_flag started;
  std::call_once(started, [&] {
    // Never destroyed: its thread serves until the process ends, whatever it is doing then.
    auto* server = new AutomationServer(std::move(host));
    if (!server->Listen()) {
      DebugOutput(u"automation: cannot open the control channel\r\n");
      return;
    }
    // The socket file goes with the program, so clients do not find a dead channel.
    static const struct SocketRemover {
      std::string path = AutomationSocketOf(::getpid()).string();
      ~SocketRemover() { ::unlink(path.c_str()); }
    } remover;
  });
}

}  // namespace platform
