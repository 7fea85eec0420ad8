// The SDL display on a virtual X server: the program comes up in an SDL window and shows frames.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "platform/ui/automation/AutomationClient.h"
#include "tests/uiwindow/UiTestSupport.h"

namespace {

using namespace platform;
using nlohmann::json;
using testing_support::ChildProgram;

constexpr const char* kXvfb = "/usr/bin/Xvfb";

// A display number nobody uses now: no lock file, no socket.
int FreeDisplayNumber() {
  // Starts at 90 plus the process id modulo 300, so tests run in parallel tend to pick different
  // numbers. It then counts up until neither the lock file nor the socket exists.
  for (int number = 90 + ::getpid() % 300;; ++number) {
    const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    if (!std::filesystem::exists(lock) && !std::filesystem::exists(socket)) return number;
  }
}

bool WaitFor(const std::function<bool()>& condition) {
  // Up to 500 tries, 10 ms apart: about five seconds before giving up.
  for (int tries = 0; tries < 500; ++tries) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(SdlDisplay, StartsOnAVirtualXServerAndShowsTheScreen) {
  if (!std::filesystem::exists(kXvfb)) GTEST_SKIP() << "Xvfb is not installed";
  const int number = FreeDisplayNumber();
  const std::string display = ":" + std::to_string(number);
  ChildProgram server(kXvfb, {display, "-screen", "0", "800x800x24", "-nolisten", "tcp"});
  // The server is taken to be up once its socket file appears.
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)); }))
      << "Xvfb did not come up";

  ChildProgram demo(testing_support::TestProgram("uiwindow_demo"), {},
                    {"DISPLAY=" + display, "VELNOR_DISPLAY=sdl", "VELNOR_AUTOMATION=1", "VELNOR_SCREEN=240x320"});
  std::optional<AutomationClient> client;
  // Connecting throws AutomationError until the program is listening, so each failure counts as
  // one more try.
  ASSERT_TRUE(WaitFor([&] {
    try {
      client.emplace(AutomationClient::Connect(AutomationTarget{demo.pid(), std::nullopt}));
      return true;
    } catch (const AutomationError&) {
      return false;
    }
  }));
  ASSERT_TRUE(client->Request({{"command", "idle"}})["ok"]);
  const json status = client->Request({{"command", "status"}});
  EXPECT_EQ(status["display"], "sdl");
  // At least one frame means the display has shown the screen once.
  EXPECT_GE(status["frames"].get<int>(), 1);

  // The picture read back from SDL's renderer is the program's screen.
  const std::filesystem::path shot = std::filesystem::temp_directory_path() /
                                     ("velnor-sdl-" + std::to_string(demo.pid()) + ".png");
  const json answer = client->Request({{"command", "shot"}, {"path", shot.string()}, {"source", "display"}});
  ASSERT_EQ(answer["ok"], true) << answer.dump();
  // The shot has the size set by the screen setting.
  EXPECT_EQ(answer["width"], 240);
  EXPECT_EQ(answer["height"], 320);
  EXPECT_GT(std::filesystem::file_size(shot), 100u);
  // The picture is kept only when this environment variable is set.
  if (!std::getenv("VELNOR_KEEP_SHOT")) std::filesystem::remove(shot);

  // Rotation turns the host window's picture too.
  ASSERT_TRUE(client->Request({{"command", "rotate"}})["ok"]);
  const json turned = client->Request({{"command", "shot"}, {"path", shot.string()}, {"source", "display"}});
  // Rotation swaps the width and height of the picture taken from the display.
  EXPECT_EQ(turned["width"], 320);
  EXPECT_EQ(turned["height"], 240);
  std::filesystem::remove(shot);
}

}  // namespace
