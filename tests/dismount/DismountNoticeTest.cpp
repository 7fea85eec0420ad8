// The dismount program tells a running main window what it dismounted: a stand-in window
// titled "Velnor" logs each message with the notice file's content as the message arrives.
#include <gtest/gtest.h>

#include <sstream>

#include "dismount/MainWindowNotice.h"
#include "engine/CardTableSync.h"
#include "platform/storage/fuse/MountPoint.h"
#include "tests/dismount/CardDeviceTest.h"

namespace dismount_test {
namespace {

namespace fs = std::filesystem;
using platform::storage::fuse::IsFuseMountPoint;

const std::string kNotice = std::to_string(engine::kMountChangeNoticeMessage);
const std::string kMountsChanged = std::to_string(engine::kMountsChangedMessage);

class DismountNoticeTest : public CardDeviceTest {
 protected:
  // Starts the stand-in and waits until its window can be found.
  std::unique_ptr<RunningProgram> StartMainWindow(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{log_.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    auto program = std::make_unique<RunningProgram>(
        fs::read_symlink("/proc/self/exe").parent_path() / "main_window_stand_in", args, temp.folder());
    EXPECT_TRUE(program->started());
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(log_).starts_with("ready\n"); }, std::chrono::seconds(10)));
    return program;
  }

  // The logged messages after "ready".
  std::vector<std::string> Received() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(log_));
    for (std::string line; std::getline(in, line);) {
      if (line != "ready") lines.push_back(line);
    }
    return lines;
  }

  bool NoticeFileLeft() const { return fs::exists(temp.root() / "Folder.txt"); }

  fs::path log_ = temp.folder() / "main-window.log";
};

TEST_F(DismountNoticeTest, OneCardIsNamedInTheNoticeFileWhenTheMainWindowIsSentTheNotice) {
  CreateAndMount("Alpha");
  CreateAndMount("Beta");
  const auto mainWindow = StartMainWindow();

  const testing_support::ProgramResult result = Dismount("Alpha");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // Sent, so the window has taken it by the time the program ends.
  EXPECT_EQ(Received(), std::vector<std::string>{kNotice + " 0 0 Alpha"});
  EXPECT_FALSE(NoticeFileLeft());
  EXPECT_FALSE(IsFuseMountPoint(Folder("Alpha")));
  EXPECT_TRUE(ListedAsDismounted("Alpha"));
  EXPECT_TRUE(ListedAsMounted("Beta"));
}

// The notice once went through the ANSI code page, so such a name arrived as "????", matched no
// row, and the card stayed shown as mounted.
TEST_F(DismountNoticeTest, ACardNamedBeyondTheAnsiCodePageArrivesByItsName) {
  const std::string photos = "\u0424\u043E\u0442\u043E";  // in UTF-8, as the shell passes it
  CreateAndMount(photos);
  CreateAndMount("Caf\u00E9");
  const auto mainWindow = StartMainWindow();

  EXPECT_EQ(Dismount(photos).exitCode, 0);
  EXPECT_EQ(Dismount("all").exitCode, 0);
  EXPECT_EQ(Received(), (std::vector<std::string>{kNotice + " 0 0 " + photos, kNotice + " 0 0 Caf\u00E9"}));
  EXPECT_FALSE(NoticeFileLeft());
  EXPECT_TRUE(ListedAsDismounted(photos));
  EXPECT_TRUE(ListedAsDismounted("Caf\u00E9"));
}

TEST_F(DismountNoticeTest, ADialogTheMainWindowOpenedInFrontDoesNotTakeTheNotice) {
  CreateAndMount("Alpha");
  const auto mainWindow = StartMainWindow({"dialog"});

  const testing_support::ProgramResult result = Dismount("Alpha");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(Received(), std::vector<std::string>{kNotice + " 0 0 Alpha"});
  EXPECT_FALSE(NoticeFileLeft());
}

TEST_F(DismountNoticeTest, AllCardsAreNoticedOneAfterTheOtherEachInItsOwnNoticeFile) {
  CreateAndMount("Alpha");
  CreateAndMount("Beta");
  CreateAndMount("Gamma");
  const auto mainWindow = StartMainWindow();

  EXPECT_EQ(Dismount("all").exitCode, 0);
  EXPECT_EQ(Received(), (std::vector<std::string>{kNotice + " 0 0 Alpha", kNotice + " 0 0 Beta",
                                                  kNotice + " 0 0 Gamma"}));
  EXPECT_FALSE(NoticeFileLeft());
  for (const char* name : {"Alpha", "Beta", "Gamma"}) EXPECT_TRUE(ListedAsDismounted(name)) << name;
}

TEST_F(DismountNoticeTest, AWindowTooBusyForANoticeKeepsItsNoticeAndTheRestComesAsAFullCheck) {
  CreateAndMount("Alpha");
  CreateAndMount("Beta");
  // Longer than the program waits for a notice to be taken.
  const auto mainWindow = StartMainWindow({std::to_string(dismount::kNoticeTimeoutMs + 1500)});

  EXPECT_EQ(Dismount("all").exitCode, 0);
  ASSERT_TRUE(WaitUntil([&] { return Received().size() >= 2; }, std::chrono::seconds(10)));
  // The late notice still names the card it was written for: Beta's did not overwrite it.
  EXPECT_EQ(Received(), (std::vector<std::string>{kNotice + " 0 0 Alpha", kMountsChanged + " 0 0 -"}));
  EXPECT_FALSE(NoticeFileLeft());
  EXPECT_TRUE(ListedAsDismounted("Alpha"));
  EXPECT_TRUE(ListedAsDismounted("Beta"));
}

TEST_F(DismountNoticeTest, AMainWindowThatEndsBeforeTakingTheNoticeLeavesNoNoticeBehind) {
  CreateAndMount("Alpha");
  CreateAndMount("Beta");
  const auto mainWindow = StartMainWindow({"vanish"});

  EXPECT_EQ(Dismount("all").exitCode, 0);
  EXPECT_TRUE(Received().empty());
  EXPECT_FALSE(NoticeFileLeft());
  EXPECT_TRUE(ListedAsDismounted("Alpha"));
  EXPECT_TRUE(ListedAsDismounted("Beta"));
}

TEST_F(DismountNoticeTest, TwoProgramsStartedForOneCardTellTheMainWindowOnce) {
  CreateAndMount("Alpha");
  const auto mainWindow = StartMainWindow();

  // As when the driver starts the program again before the first one is through.
  RunningProgram first(testing_support::InstalledProgram("dismount"), {"Alpha"}, temp.folder());
  RunningProgram second(testing_support::InstalledProgram("dismount"), {"Alpha"}, temp.folder());
  EXPECT_EQ(first.Wait(std::chrono::seconds(30)), 0);
  EXPECT_EQ(second.Wait(std::chrono::seconds(30)), 0);
  EXPECT_EQ(Received(), std::vector<std::string>{kNotice + " 0 0 Alpha"});
  EXPECT_TRUE(ListedAsDismounted("Alpha"));
  EXPECT_FALSE(NoticeFileLeft());
}

TEST_F(DismountNoticeTest, WithoutAMainWindowTheCardIsDismountedAndNoNoticeIsLeft) {
  CreateAndMount("Alpha");
  ASSERT_TRUE(IsFuseMountPoint(Folder("Alpha")));

  const testing_support::ProgramResult result = Dismount("Alpha");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_FALSE(IsFuseMountPoint(Folder("Alpha")));
  EXPECT_TRUE(ListedAsDismounted("Alpha"));
  EXPECT_FALSE(HasActiveKey("Alpha"));
  EXPECT_FALSE(NoticeFileLeft());
}

TEST_F(DismountNoticeTest, ANameWithNoMountedCardTellsTheMainWindowNothing) {
  CreateAndMount("Alpha");
  ASSERT_EQ(Ctl({"create", "Resting", "--size", "2"}).exitCode, 0);
  const auto mainWindow = StartMainWindow();

  // Names match exactly, as the active keys hold them.
  for (const char* name : {"Resting", "alpha", "Nowhere"}) EXPECT_EQ(Dismount(name).exitCode, 0) << name;
  EXPECT_TRUE(ListedAsMounted("Alpha"));
  // A card that is dismounted afterwards is the first thing the window hears.
  EXPECT_EQ(Dismount("Alpha").exitCode, 0);
  EXPECT_EQ(Received(), std::vector<std::string>{kNotice + " 0 0 Alpha"});
  EXPECT_FALSE(NoticeFileLeft());
}

}  // namespace
}  // namespace dismount_test
