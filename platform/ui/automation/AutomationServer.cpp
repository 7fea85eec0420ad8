/*
 * Runs the program's end of the automation channel. StartAutomation creates one AutomationServer,
 * which listens on this process's socket and starts a detached accept thread, and that thread
 * starts a detached thread for each client. A client thread reads a frame, dispatches on "command"
 * in Handle and sends back one JSON answer. Input commands inject stylus or key events and then
 * wait until the UI thread's queue has settled, so the test's next request sees the result.
 * Malformed JSON or missing fields produce an "ok": false answer instead of ending the connection.
 */
#include "platform/ui/automation/AutomationServer.h"

#include <unistd.h>

#include <cstddef>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/core/Text.h"
#include "platform/ipc/Listener.h"
#include "platform/ui/automation/KeyNames.h"
#include "platform/ui/automation/WindowTree.h"
#include "platform/ui/gdi/PngWriter.h"
#include "platform/ui/window/Input.h"
#include "platform/ui/window/Screen.h"
#include "platform/ui/window/User.h"
#include "platform/ui/messages/WindowDirectory.h"

namespace platform {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Timers due sooner than this count as work in progress (animations, deferred layouts).
constexpr auto kPendingTimer = std::chrono::milliseconds(100);
// Milliseconds to wait for idle when a request gives no "timeout".
constexpr std::uint32_t kDefaultIdleTimeout = 5000;
// Milliseconds the host gets to deliver a displayed frame for a "shot" from the display.
constexpr std::uint32_t kFrameTimeout = 2000;

// The program's thread has nothing to do: it waits for messages, none are queued, none were
// taken since the last look, and no timer falls due soon.
bool Settled(const MessageQueue& queue, std::uint64_t& lastActivity) {
  // A changed activity count means the thread took messages since the last look; the count is
  // saved for the next look either way.
  const std::uint64_t activity = queue.activity();
  const bool quiet = activity == lastActivity;
  lastActivity = activity;
  if (!quiet || !queue.waiting() || queue.HasPosted() || queue.HasSent()) return false;
  const auto timer = queue.NextTimerDue();
  // Settled only with no timer at all, or when the next one falls due more than 100 ms from now.
  return !timer || *timer > Clock::now() + kPendingTimer;
}

// Polls every 10 ms and needs two settled looks in a row, so one quiet moment between messages
// does not count as idle. A 5000 ms timeout allows about 500 looks before it gives up and returns
// false.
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

// A missing or non-integer field throws json::exception, which Answer turns into a "bad request"
// answer.
POINT PointOf(const json& request, const char* x, const char* y) { return {request.at(x).get<int>(), request.at(y).get<int>()}; }

class AutomationServer {
 public:
  explicit AutomationServer(AutomationHost host) : host_(std::move(host)) {}

  // listener_ is set before the thread starts, so Run never sees it empty.
  bool Listen() {
    ipc::IpcResult<ipc::Listener> listener = ipc::Listener::Listen(AutomationSocketOf(::getpid()));
    if (!listener) return false;
    listener_.emplace(std::move(*listener));
    std::thread([this] { Run(); }).detach();
    return true;
  }

 private:
  // Serves for the program's whole life; the process's end closes the socket.
  void Run() {
    for (;;) {
      ipc::IpcResult<ipc::Connection> connection = listener_->Accept();
      // Once Accept fails, no more clients are served; the server object itself stays allocated.
      if (!connection) return;
      // Each client has its own thread, so a test and uictl can talk to the program at once.
      std::thread([this, client = std::move(*connection)] { Serve(client); }).detach();
    }
  }

  void Serve(const ipc::Connection& client) {
    for (;;) {
      const ipc::IpcResult<std::vector<std::byte>> request = client.ReceiveFrame(kAutomationMessageLimit);
      if (!request) return;
      // A request that cannot be read still gets an answer. Only a broken connection ends the
      // loop.
      const std::string answer = Answer(*request).dump();
      if (!client.SendFrame(std::as_bytes(std::span(answer)), kAutomationMessageLimit)) return;
    }
  }

  json Answer(const std::vector<std::byte>& request) {
    try {
      const auto* text = reinterpret_cast<const char*>(request.data());
      return Handle(json::parse(text, text + request.size()));
    } catch (const json::exception& error) {
      return Failure(std::string("bad request: ") + error.what());
    }
  }

  json Idle(const json& request) {
    // The timeout is read as an unsigned millisecond count.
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
    // Down and up at one point with no pause between them.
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
      // At least one step. The points are interpolated with integer division, so the last step
      // lands exactly on the target. From (0,0) to (100,50) in 8 steps, step 3 goes to (37,18).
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
    // A window message as another program would post it: for commands no menu offers.
    if (command == "post") {
      // The window handle arrives as a hexadecimal string.
      const HWND window = HWND::FromValue(std::stoull(request.at("window").get<std::string>(), nullptr, 16));
      if (!PostMessageW(window, request.at("message").get<UINT>(), request.value("wParam", WPARAM{0}),
                        request.value("lParam", LPARAM{0}))) {
        return Failure("no such window");
      }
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
    // Waits for idle first so the picture shows a settled screen. A "display" source asks the host
    // for the frame it presented; any other source composes the screen here.
    if (!WaitIdle(*host_.uiQueue, request.value("timeout", kDefaultIdleTimeout))) return Failure("the program did not settle");
    const bool fromDisplay = request.value("source", std::string("screen")) == "display";
    const HBITMAP picture = fromDisplay ? host_.displayedFrame(kFrameTimeout) : ComposeScreen();
    if (!picture) return Failure("no picture to save");
    if (!SavePng(picture, path)) return Failure("cannot write " + path);
    return {{"ok", true}, {"width", picture->width()}, {"height", picture->height()}};
  }

  AutomationHost host_;
  std::optional<ipc::Listener> listener_;  // set before the serving thread starts, then fixed
};

}  // namespace

// The same name AutomatedPrograms scans for in the directory folder.
std::filesystem::path AutomationSocketOf(pid_t process) {
  return directory::Folder() / (std::to_string(process) + ".automation");
}

// call_once means a second call does nothing, even when the first call could not listen.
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
      // Built only after Listen succeeded. Its destructor unlinks the socket file when static
      // objects are destroyed at a normal exit.
      std::string path = AutomationSocketOf(::getpid()).string();
      ~SocketRemover() { ::unlink(path.c_str()); }
    } remover;
  });
}

}  // namespace platform
