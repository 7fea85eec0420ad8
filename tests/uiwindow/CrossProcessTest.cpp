// Messages between two real programs of one device: finding, sending, posting, broadcasting.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/core/Win32Errors.h"
#include "platform/ipc/SocketAddress.h"
#include "platform/ui/messages/Broadcast.h"
#include "platform/ui/window/User.h"
#include "platform/ui/messages/WindowDirectory.h"
#include "tests/uiwindow/UiPeerProtocol.h"
#include "tests/uiwindow/UiTestSupport.h"

namespace {

using namespace platform;
using testing_support::PumpUntil;

// A running peer program showing one window of the class and title.
class Peer : public testing_support::ChildProgram {
 public:
  // Starts uiwindow_peer with the class name and title as its two arguments.
  Peer(const std::string& className, const std::string& title)
      : ChildProgram(testing_support::TestProgram("uiwindow_peer"), {className, title}) {}
};

// What peers echoed back, filled only by HostProcedure on this thread and emptied in each SetUp.
std::vector<std::pair<WPARAM, LPARAM>> gEchoes;

// Records every kEchoed message and answers kAdd with wParam plus lParam, which lets a peer ask
// this program back during a send.
LRESULT HostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == peer::kEchoed) gEchoes.emplace_back(wParam, lParam);
  if (message == peer::kAdd) return static_cast<LRESULT>(wParam) + lParam;
  return DefWindowProcW(window, message, wParam, lParam);
}

class CrossProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW host;
    host.lpfnWndProc = HostProcedure;
    host.lpszClassName = u"PeerHost";
    RegisterClassW(&host);
    host_ = CreateWindowExW(0, u"PeerHost", u"host", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    gEchoes.clear();
  }
  void TearDown() override { DestroyWindow(host_); }

  // Pumps this thread's messages while polling, so the program keeps answering its peers as it
  // waits.
  static HWND WaitForWindow(const char16_t* className, const char16_t* title) {
    HWND found;
    PumpUntil([&] {
      found = FindWindowW(className, title);
      return static_cast<bool>(found);
    });
    return found;
  }

  HWND host_;
};

TEST_F(CrossProcessTest, AnotherProgramsWindowIsFoundByClassAndTitleUntilItEnds) {
  Peer peer("TessalineEngine", "TessalineEngine");
  const HWND window = WaitForWindow(u"TessalineEngine", u"TessalineEngine");
  ASSERT_TRUE(window);
  // process() gives the id of the program that owns the window.
  EXPECT_EQ(static_cast<pid_t>(window.process()), peer.pid());
  EXPECT_FALSE(FindWindowW(u"TessalineEngine", u"Velnor"));
  // A null class matches any class, and titles compare without regard to case.
  EXPECT_EQ(FindWindowW(nullptr, u"tessalineengine"), window);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(IsWindowVisible(window));
  char16_t text[32];
  // Both counts are the 15 characters of "TessalineEngine", without the terminator.
  EXPECT_EQ(GetClassNameW(window, text, 32), 15);
  EXPECT_EQ(GetWindowTextW(window, text, 32), 15);
  EXPECT_EQ(std::u16string(text), u"TessalineEngine");

  // Killed without a chance to clean up: its entry is stale and goes away.
  peer.Kill();
  EXPECT_FALSE(FindWindowW(u"TessalineEngine", nullptr));
  EXPECT_FALSE(IsWindow(window));
  // The dead program's socket file is gone as well.
  EXPECT_FALSE(std::filesystem::exists(directory::SocketOf(static_cast<pid_t>(window.process()))));
}

TEST_F(CrossProcessTest, SendWaitsForTheOtherProgramsResult) {
  Peer peer("Velnor", "Velnor");
  const HWND window = WaitForWindow(u"Velnor", u"Velnor");
  ASSERT_TRUE(window);
  // kAdd returns wParam plus lParam: 40 + 2 = 42, and 0 + (-7) = -7, so a negative lParam keeps
  // its sign.
  EXPECT_EQ(SendMessageW(window, peer::kAdd, 40, 2), 42);
  EXPECT_EQ(SendMessageW(window, peer::kAdd, 0, -7), -7);
  // The receiver sends back to the waiting sender, which answers meanwhile.
  EXPECT_EQ(SendMessageW(window, peer::kAskBack, 5, 6), 11);
}

TEST_F(CrossProcessTest, ASlowReceiverRunsIntoTheTimeOutAndTheSenderGetsZero) {
  Peer peer("Velnor", "Velnor");
  const HWND window = WaitForWindow(u"Velnor", u"Velnor");
  ASSERT_TRUE(window);
  DWORD result = 99;
  // With a 50 ms limit the call gives up, returns 0, sets ERROR_TIMEOUT and overwrites the 99 in
  // result with 0.
  EXPECT_EQ(SendMessageTimeoutW(window, peer::kSlow, 0, 300, SMTO_NORMAL, 50, &result), 0);
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  EXPECT_EQ(result, 0u);
  // The receiver is fine afterwards.
  EXPECT_EQ(SendMessageW(window, peer::kAdd, 1, 1), 2);
}

TEST_F(CrossProcessTest, PostedMessagesArriveInOrder) {
  Peer peer("Velnor", "Velnor");
  const HWND window = WaitForWindow(u"Velnor", u"Velnor");
  ASSERT_TRUE(window);
  // Each posted kEcho comes back as kEchoed with the same wParam, and the three arrive in the
  // order posted.
  for (WPARAM value = 1; value <= 3; ++value) EXPECT_TRUE(PostMessageW(window, peer::kEcho, value, 0));
  ASSERT_TRUE(PumpUntil([] { return gEchoes.size() >= 3; }));
  EXPECT_EQ(gEchoes, (std::vector<std::pair<WPARAM, LPARAM>>{{1, 0}, {2, 0}, {3, 0}}));
}

TEST_F(CrossProcessTest, ABroadcastReachesEveryProgramsTopLevelWindows) {
  Peer first("Velnor", "Velnor");
  Peer second("TessalineEngine", "TessalineEngine");
  ASSERT_TRUE(WaitForWindow(u"Velnor", nullptr));
  ASSERT_TRUE(WaitForWindow(u"TessalineEngine", nullptr));
  // Each peer answers the device change with one kEchoed carrying the message number, so two peers
  // give two entries.
  EXPECT_TRUE(SendNotifyMessageW(HWND_BROADCAST, WM_DEVICECHANGE, 0, 0));
  ASSERT_TRUE(PumpUntil([] { return gEchoes.size() >= 2; }));
  EXPECT_EQ(gEchoes, (std::vector<std::pair<WPARAM, LPARAM>>{{WM_DEVICECHANGE, 0}, {WM_DEVICECHANGE, 0}}));

  gEchoes.clear();
  // A posted broadcast of kEcho is echoed by both peers; HostProcedure records only kEchoed, so
  // this program's own windows add nothing.
  EXPECT_TRUE(PostMessageW(HWND_BROADCAST, peer::kEcho, 9, 0));
  ASSERT_TRUE(PumpUntil([] { return gEchoes.size() >= 2; }));
  EXPECT_EQ(gEchoes, (std::vector<std::pair<WPARAM, LPARAM>>{{9, 0}, {9, 0}}));
}

TEST_F(CrossProcessTest, TheDriversDeviceChangeNotificationReachesOtherPrograms) {
  Peer peer("Velnor", "Velnor");
  ASSERT_TRUE(WaitForWindow(u"Velnor", u"Velnor"));
  // The same notification, sent through this program's broadcast object rather than through
  // HWND_BROADCAST.
  ThisBroadcast().SendNotifyToAllWindows(WM_DEVICECHANGE, 0, 0);
  ASSERT_TRUE(PumpUntil([] { return !gEchoes.empty(); }));
  EXPECT_EQ(gEchoes, (std::vector<std::pair<WPARAM, LPARAM>>{{WM_DEVICECHANGE, 0}}));
}

TEST_F(CrossProcessTest, PointersAndProceduresDoNotCrossPrograms) {
  Peer peer("Velnor", "Velnor");
  const HWND window = WaitForWindow(u"Velnor", u"Velnor");
  ASSERT_TRUE(window);
  // WM_SETTEXT's lParam is a pointer into this program, so the send is refused with
  // ERROR_MESSAGE_SYNC_ONLY; a broadcast of WM_SETTINGCHANGE with a nonzero lParam is refused too.
  EXPECT_EQ(SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"evil")), 0);
  EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY);
  EXPECT_FALSE(SendNotifyMessageW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(u"x")));
  // Replacing another program's window procedure fails with ERROR_ACCESS_DENIED, and the peer's
  // title stays unchanged.
  EXPECT_EQ(SetWindowLongW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&HostProcedure)), 0);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  char16_t text[16];
  GetWindowTextW(window, text, 16);
  EXPECT_EQ(std::u16string(text), u"Velnor");
}

TEST_F(CrossProcessTest, ClosingTheOtherProgramsWindowEndsIt) {
  Peer peer("Velnor", "Velnor");
  const HWND window = WaitForWindow(u"Velnor", u"Velnor");
  ASSERT_TRUE(window);
  // The peer's exit code 0 shows it ended on its own after WM_CLOSE; after that, its window is no
  // longer found.
  EXPECT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
  EXPECT_EQ(peer.Wait(), 0);
  EXPECT_FALSE(FindWindowW(u"Velnor", u"Velnor"));
}

TEST_F(CrossProcessTest, AnotherUserCannotReachTheProgramsSocket) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  Peer peer("Velnor", "Velnor");
  const HWND window = WaitForWindow(u"Velnor", u"Velnor");
  ASSERT_TRUE(window);
  // Made before the fork: the child makes only system calls.
  const auto address = ipc::UnixAddressOf(directory::SocketOf(static_cast<pid_t>(window.process())));
  ASSERT_TRUE(address);
  const pid_t child = ::fork();
  if (child == 0) {
    // The child switches to another user id and exits 3 if that fails, 1 if connect succeeds and 0
    // if it is refused; the parent expects 0.
    if (::setuid(65534) != 0) ::_exit(3);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    ::_exit(::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0 ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user connected";
}

}  // namespace
