// The platform's program starts, loader, install folder and caller checks, as the driver uses them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "platform/process/CallerAccess.h"
#include "platform/process/InstallFolder.h"
#include "platform/process/ProgramLoader.h"
#include "platform/process/ProgramStart.h"
#include "tests/driver/StandInInstall.h"

namespace {

using driver_test::StandInInstall;
using std::chrono::milliseconds;

struct LoaderCase {
  const char16_t* devicePath;
  const char* hostName;  // null: refused
};

// Lets gtest name each case by its path, printing code units outside printable ASCII as '?', so
// the path ending in a newline shows with a trailing ?.
void PrintTo(const LoaderCase& c, std::ostream* os) {
  std::string text;
  for (const char16_t* p = c.devicePath; *p != 0; ++p)
    text += *p >= 0x20 && *p < 0x7F ? static_cast<char>(*p) : '?';
  *os << text;
}

class Loader : public ::testing::TestWithParam<LoaderCase> {};

INSTANTIATE_TEST_SUITE_P(
    ProgramStart, Loader,
    ::testing::Values(LoaderCase{u"\\Program Files\\Velnor\\dismount.exe", "dismount"},
                      LoaderCase{u"\\PROGRAM FILES\\velnor\\DISMOUNT.EXE", "dismount"},
                      LoaderCase{u"dismount.exe", "dismount"}, LoaderCase{u"Dismount", "dismount"},
                      LoaderCase{u"cryptdisk.Dll", "cryptdisk.so"},
                      LoaderCase{u"\\Program Files\\Velnor\\cryptdisk.dll", "cryptdisk.so"},
                      LoaderCase{u"\\Windows\\dismount.exe", nullptr},
                      LoaderCase{u"\\Program Files\\Velnor\\..\\Velnor\\dismount.exe", nullptr},
                      LoaderCase{u"\\Program Files\\Velnor\\sub\\dismount.exe", nullptr},
                      LoaderCase{u"\\Program Files\\Velnor\\", nullptr}, LoaderCase{u"..", nullptr},
                      LoaderCase{u"/bin/sh", nullptr}, LoaderCase{u"dismount.exe\n", nullptr},
                      LoaderCase{u"missing.exe", nullptr}, LoaderCase{u"linked.exe", nullptr},
                      LoaderCase{u"folder.exe", nullptr}));

// Builds what the cases refer to: cryptdisk.so as a plain file, linked as a link to /bin/sh and
// folder as a directory, while missing is never created.
TEST_P(Loader, ResolvesOnlyFilesOfTheInstallFolder) {
  StandInInstall install;
  std::ofstream(install.folder() / "cryptdisk.so") << "library";
  std::filesystem::create_symlink("/bin/sh", install.folder() / "linked");
  std::filesystem::create_directory(install.folder() / "folder");
  // Confirms that the VELNOR_BIN set by StandInInstall is the folder InstallFolder reports, so a
  // refusal cannot come from looking in another folder.
  ASSERT_EQ(platform::InstallFolder(), install.folder());

  const std::optional<std::filesystem::path> resolved = platform::ResolveProgram(GetParam().devicePath);
  if (GetParam().hostName == nullptr) {
    // The message is only streamed when the expectation fails, that is when a path came back, so
    // the dereference never meets an empty optional.
    EXPECT_FALSE(resolved) << *resolved;
  } else {
    ASSERT_TRUE(resolved);
    EXPECT_EQ(*resolved, install.folder() / GetParam().hostName);
  }
}

// Unsets VELNOR_BIN only around the one InstallFolder call, and puts a non-empty saved value back
// before the check.
TEST(ProgramStart, InstallFolderDefaultsToTheCoreLibrarysFolder) {
  const char* bin = std::getenv("VELNOR_BIN");
  const std::string saved = bin != nullptr ? bin : "";
  ::unsetenv("VELNOR_BIN");
  const std::filesystem::path folder = platform::InstallFolder();
  if (!saved.empty()) ::setenv("VELNOR_BIN", saved.c_str(), 1);
  EXPECT_TRUE(std::filesystem::exists(folder / "libvelnor_platform_core.so")) << folder;
}

// Children of this process that have ended but were not reaped.
int Zombies() {
  int zombies = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The command name in parentheses may itself hold spaces or ')', so the fields are read after
    // the last one: "812 (a b) Z 500" gives state 'Z' and parent 500.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid() &&
        state == 'Z') {
      ++zombies;
    }
  }
  return zombies;
}

TEST(ProgramStart, HandsTheCommandLineOverAsOneArgumentWithoutAShell) {
  StandInInstall install;
  const std::u16string commandLine = u"two words; $(touch pwned) `id` \"quoted\" * ~";
  ASSERT_TRUE(platform::StartProgram(u"\\Program Files\\Velnor\\dismount.exe", commandLine));
  platform::ShellExecuteInfo info;
  info.mask = platform::SEE_MASK_FLAG_NO_UI;
  info.verb = u"open";
  info.file = u"dismount.exe";
  info.parameters = u"Card";
  info.show = 5;
  ASSERT_TRUE(platform::ShellExecuteEx(info));
  info.parameters.clear();
  ASSERT_TRUE(platform::ShellExecuteEx(info));

  std::vector<std::string> launches = install.WaitForLaunches(3, milliseconds(5000));
  std::sort(launches.begin(), launches.end());
  EXPECT_EQ(launches,
            (std::vector<std::string>{"0:", "1:Card", "1:two words; $(touch pwned) `id` \"quoted\" * ~"}));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  EXPECT_FALSE(std::filesystem::exists(install.folder() / "pwned"));

  // The children were reaped without anyone waiting for them.
  for (int i = 0; i < 100 && Zombies() > 0; ++i) std::this_thread::sleep_for(milliseconds(20));
  EXPECT_EQ(Zombies(), 0);
}

// Three refusals: a program outside the install folder, the print verb, and a file in the folder
// without execute permission.
TEST(ProgramStart, RefusesWhatItCannotStart) {
  StandInInstall install;
  EXPECT_FALSE(platform::StartProgram(u"\\Windows\\dismount.exe", u"x"));
  platform::ShellExecuteInfo info;
  info.verb = u"print";
  info.file = u"dismount.exe";
  EXPECT_FALSE(platform::ShellExecuteEx(info));
  // Present but not executable.
  std::ofstream(install.folder() / "plain") << "text";
  EXPECT_FALSE(platform::StartProgram(u"plain.exe", u""));
  // Gives any child that was started anyway time to append its launch line before the record is
  // checked for none.
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_TRUE(install.Launches().empty());
}

// Expects the default access to trust the caller and map pointers to themselves. A
// ScopedCallerAccess swaps in another access until its scope ends, and then the same object is
// back.
TEST(CallerAccess, TrustsEveryInProcessCallerAndMapsPointersToThemselves) {
  platform::CallerAccess& access = platform::ThisCallerAccess();
  EXPECT_EQ(access.GetCallerTrust(), platform::OEM_CERTIFY_TRUST);
  int value = 0;
  EXPECT_EQ(access.MapCallerPointer(&value, sizeof value), &value);

  class Untrusted : public platform::CallerAccess {
   public:
    std::uint32_t GetCallerTrust() override { return platform::OEM_CERTIFY_FALSE; }
    void* MapCallerPointer(void*, std::uint32_t) override { return nullptr; }
  } untrusted;
  {
    platform::ScopedCallerAccess scoped(untrusted);
    EXPECT_EQ(platform::ThisCallerAccess().GetCallerTrust(), platform::OEM_CERTIFY_FALSE);
  }
  EXPECT_EQ(&platform::ThisCallerAccess(), &access);
}

}  // namespace
