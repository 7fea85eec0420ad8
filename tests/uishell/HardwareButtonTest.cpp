// Hardware buttons: hot keys with MOD_KEYUP, the button registry the shell creates, and a press
// that no window captured starting the button's command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/registry/Registry.h"
#include "platform/ui/shell/Shell.h"
#include "platform/ui/shell/ShellInternals.h"
#include "platform/ui/window/Input.h"
#include "tests/uishell/ShellTestSupport.h"
#include "tests/uiwindow/UiTestSupport.h"

namespace {

using namespace platform;
using shell_test::Recorder;

constexpr std::u16string_view kKeys = u"\\SOFTWARE\\Microsoft\\Shell\\Keys";

// A marker string stands in for a missing key or value, so a failed expectation shows which one
// was absent. A result of 0 means success.
std::u16string ValueOf(std::u16string_view subkey, std::u16string_view name) {
  RegistryKey key;
  if (ThisRegistry().OpenKey(RootKey::LocalMachine, std::u16string(kKeys) + u"\\" + std::u16string(subkey), key) != 0) {
    return u"<no key>";
  }
  std::u16string value;
  return key.QueryString(name, value) == 0 ? value : u"<no value>";
}

void SetDefault(std::u16string_view subkey, std::u16string_view command) {
  RegistryKey key;
  // An ASSERT failure here returns from this helper only, and the test carries on.
  ASSERT_EQ(ThisRegistry().OpenKey(RootKey::LocalMachine, std::u16string(kKeys) + u"\\" + std::u16string(subkey), key), 0u);
  ASSERT_EQ(key.SetString(u"Default", command), 0u);
}

TEST(HotKey, ABottonCapturedWithKeyUpReportsPressAndRelease) {
  const HWND window = shell_test::MakeRecorderWindow(u"Assign", WS_POPUP | WS_VISIBLE, {0, 26, 240, 294});
  // MOD_KEYUP asks for a second WM_HOTKEY on release, which also carries MOD_KEYUP in its low
  // word.
  ASSERT_TRUE(RegisterHotKey(window, 1, MOD_WIN | MOD_KEYUP, VK_APP1));
  ASSERT_TRUE(RegisterHotKey(window, 2, MOD_WIN, VK_APP2));
  // One key can be registered only once, whatever id is used.
  EXPECT_FALSE(RegisterHotKey(window, 3, MOD_WIN, VK_APP1));  // taken
  Recorder::Get().Clear();
  for (UINT key : {VK_APP1, VK_APP2}) {
    input::KeyDown(key);
    input::KeyUp(key);
  }
  testing_support::PumpFor(std::chrono::milliseconds(50));
  const auto hotKeys = Recorder::Get().Of(WM_HOTKEY);
  // The three messages are the press and release of VK_APP1 and the press only of VK_APP2.
  ASSERT_EQ(hotKeys.size(), 3u);
  EXPECT_EQ(hotKeys[0].wParam, 1u);
  EXPECT_EQ(hotKeys[0].lParam, MAKELPARAM(MOD_WIN, VK_APP1));
  EXPECT_EQ(hotKeys[1].lParam, MAKELPARAM(MOD_WIN | MOD_KEYUP, VK_APP1));
  EXPECT_EQ(hotKeys[2].wParam, 2u);  // no release without MOD_KEYUP
  EXPECT_EQ(hotKeys[2].lParam, MAKELPARAM(MOD_WIN, VK_APP2));
  EXPECT_TRUE(Recorder::Get().Of(WM_KEYDOWN).empty());  // captured keys never reach the focus
  DestroyWindow(window);
}

TEST(ButtonRegistry, TheShellCreatesFourButtonsOnceAndKeepsLaterChanges) {
  shell::EnsureButtonRegistry();
  RegistryKey keys;
  ASSERT_EQ(ThisRegistry().OpenKey(RootKey::LocalMachine, kKeys, keys), 0u);
  std::vector<std::u16string> names;
  std::u16string name;
  // EnumSubkey returns nonzero once the index passes the last subkey.
  for (std::uint32_t index = 0; keys.EnumSubkey(index, name) == 0; ++index) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"40C1", u"40C2", u"40C3", u"40C4"}));
  EXPECT_EQ(ValueOf(u"40C3", u"Name"), u"Button 3");
  EXPECT_NE(ValueOf(u"40C3", u"Icon").find(u","), std::u16string::npos);
  EXPECT_EQ(ValueOf(u"40C3", u"Default"), u"");
  EXPECT_EQ(ValueOf(u"40C3", u"ResetCmd"), u"");
  SetDefault(u"40C3", u"\"\\Program Files\\Velnor\\Dismount.exe\" all");
  // The second call creates nothing new and leaves the Default value set above in place.
  shell::EnsureButtonRegistry();
  EXPECT_EQ(ValueOf(u"40C3", u"Default"), u"\"\\Program Files\\Velnor\\Dismount.exe\" all");
}

TEST(ButtonCommand, TheProgramAndOneArgumentAreSplitWithoutAShell) {
  struct Case {
    std::u16string_view line;
    std::u16string_view program;
    std::u16string_view argument;
  };
  // A quoted program loses its quotes. Otherwise the program is the first word. The rest, with
  // outer spaces trimmed, is one argument taken literally, so "; rm -rf /" is passed on as text.
  // An unterminated quote makes the whole rest the program.
  const Case cases[] = {
      {u"\"\\Program Files\\Velnor\\Dismount.exe\" all", u"\\Program Files\\Velnor\\Dismount.exe", u"all"},
      {u"  dismount.exe  two words ", u"dismount.exe", u"two words"},
      {u"\"\\Program Files\\Velnor\\x.exe\"", u"\\Program Files\\Velnor\\x.exe", u""},
      {u"probe ; rm -rf /", u"probe", u"; rm -rf /"},
      {u"\"unterminated arg", u"unterminated arg", u""},
      {u"", u"", u""},
  };
  for (const Case& test : cases) {
    const shell::CommandLine split = shell::SplitCommandLine(test.line);
    EXPECT_EQ(split.program, test.program);
    EXPECT_EQ(split.argument, test.argument);
  }
}

// The probe program lies in an install folder of the test's own; the button starts it there.
class UnclaimedButton : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps the folders of concurrent test runs apart.
    folder_ = std::filesystem::temp_directory_path() / ("velnor-buttons-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    std::filesystem::copy_file(testing_support::TestProgram("uishell_button_probe"), folder_ / "buttonprobe",
                               std::filesystem::copy_options::overwrite_existing);
    output_ = folder_ / "probe.out";
    previousBin_ = std::getenv("VELNOR_BIN") != nullptr ? std::getenv("VELNOR_BIN") : "";
    ::setenv("VELNOR_BIN", folder_.c_str(), 1);
    ::setenv("VELNOR_PROBE_OUT", output_.c_str(), 1);
    StartShell();
  }
  void TearDown() override {
    ::setenv("VELNOR_BIN", previousBin_.c_str(), 1);
    std::filesystem::remove_all(folder_);
  }
  std::string ProbeOutput() {
    // The started program runs on its own, so the file is polled up to 300 times at 10 ms
    // intervals, about 3 seconds. An empty string means it never appeared.
    for (int tries = 0; tries < 300; ++tries) {
      std::ifstream file(output_);
      std::string text;
      if (file && std::getline(file, text) && !text.empty()) return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }
  std::filesystem::path folder_;
  std::filesystem::path output_;
  std::string previousBin_;
};

TEST_F(UnclaimedButton, APressStartsTheButtonsCommandWithItsOneArgument) {
  SetDefault(u"40C2", u"\"\\Program Files\\Velnor\\ButtonProbe.exe\" all cards; echo");
  const HWND focus = shell_test::MakeRecorderWindow(u"Focus", WS_POPUP | WS_VISIBLE, {0, 26, 240, 294});
  Recorder::Get().Clear();
  input::KeyDown(VK_APP2);
  input::KeyUp(VK_APP2);
  // The probe writes its argument count, 1, then the whole argument: "all cards; echo".
  EXPECT_EQ(ProbeOutput(), "1 all cards; echo");  // one argument, the whole rest of the line
  testing_support::PumpFor(std::chrono::milliseconds(30));
  // A press that starts a command is not also delivered to the focus window as a key.
  EXPECT_TRUE(Recorder::Get().Of(WM_KEYDOWN).empty());
  DestroyWindow(focus);
}

TEST_F(UnclaimedButton, ACapturedPressOrAnEmptyCommandStartsNothing) {
  SetDefault(u"40C1", u"buttonprobe first");
  SetDefault(u"40C4", u"");
  const HWND window = shell_test::MakeRecorderWindow(u"Assign", WS_POPUP | WS_VISIBLE, {0, 26, 240, 294});
  ASSERT_TRUE(RegisterHotKey(window, 1, MOD_WIN | MOD_KEYUP, VK_APP1));
  Recorder::Get().Clear();
  input::KeyDown(VK_APP1);
  input::KeyUp(VK_APP1);
  input::KeyDown(VK_APP4);  // nothing assigned: the key goes to the focus as usual
  input::KeyUp(VK_APP4);
  testing_support::PumpFor(std::chrono::milliseconds(100));
  EXPECT_FALSE(std::filesystem::exists(output_));
  // Captured with MOD_KEYUP, VK_APP1 gives a press and a release and starts nothing. Only VK_APP4,
  // whose command is empty, reaches the focus as WM_KEYDOWN.
  EXPECT_EQ(Recorder::Get().Of(WM_HOTKEY).size(), 2u);
  const auto keys = Recorder::Get().Of(WM_KEYDOWN);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].wParam, VK_APP4);
  // A program outside the install folder is never started.
  UnregisterHotKey(window, 1);
  SetDefault(u"40C1", u"/bin/sh -c true");
  input::KeyDown(VK_APP1);
  input::KeyUp(VK_APP1);
  testing_support::PumpFor(std::chrono::milliseconds(100));
  EXPECT_FALSE(std::filesystem::exists(output_));
  DestroyWindow(window);
}

}  // namespace
