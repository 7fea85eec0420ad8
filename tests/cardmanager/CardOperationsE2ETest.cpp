// The card operations of the card manager end to end: change password, delete, properties,
// resize and add existing card, reached as a user reaches them (Tools, Card Operations; the
// card list's tap-and-hold menu; Tools, Add Existing Card) in the real program on the headless
// display at 240x320 and at 480x640, over real cards made by velnorctl. Each result is looked
// for where it lands: the rows, `velnorctl list`, the card and key files, the card file's
// header, and the files inside the card after a mount from the window.
//
// A message counts as the user sees it: the program's box must match, pixel for pixel, the box
// the skin tests' message box probe shows for the expected text and type on a screen of the
// same size. The texts are written out here, so a changed message fails a test.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/storage/fuse/MountPoint.h"
#include "tests/cardmanager/CardOperationsFixture.h"

namespace {

using namespace cardmanager_test;

// Parameterised by the screen string. INSTANTIATE_TEST_SUITE_P below runs every test at 240x320
// and at 480x640. The helpers assert inside void functions, so each call is wrapped in
// ASSERT_NO_FATAL_FAILURE to stop the test on a failure.
class CardOperationsE2ETest : public CardOperationsFixture, public ::testing::WithParamInterface<const char*> {
 protected:
  void StartOnScreen() { Start(GetParam()); }
};

TEST_P(CardOperationsE2ETest, ChangePasswordRefusesAWrongOldOneThenTheMountTakesOnlyTheNewOne) {
  ASSERT_NO_FATAL_FAILURE(CreateCard("Vault", kPassword));
  const Files files = SampleFiles();
  ASSERT_NO_FATAL_FAILURE(FillCard("Vault", kPassword, files));
  const fs::path keyFile = KeyFileOf(CardFile("Vault"));
  // The key file's bytes are kept so each attempt can be checked for whether it rewrote them.
  const std::string keyBefore = testing_support::ReadFile(keyFile);
  ASSERT_FALSE(keyBefore.empty());
  ASSERT_NO_FATAL_FAILURE(StartOnScreen());
  ASSERT_NO_FATAL_FAILURE(SelectRow("Vault"));

  ASSERT_NO_FATAL_FAILURE(ToolsCardOperation(kChangePasswordCommand));
  ASSERT_TRUE(WaitUntil([&] { return Shows(kOldPasswordField); }, 5s)) << "no change-password dialog";
  // The new password is typed the same both times, so the wrong old password is the only fault.
  ASSERT_NO_FATAL_FAILURE(TypeInto(kOldPasswordField, "wrongpass"));
  ASSERT_NO_FATAL_FAILURE(TypeInto(kNewPasswordField, kNewPassword));
  ASSERT_NO_FATAL_FAILURE(TypeInto(kRetypePasswordField, kNewPassword));
  ASSERT_NO_FATAL_FAILURE(TapKey("Done"));
  ASSERT_NO_FATAL_FAILURE(ExpectMessage(kStop, "Old Password is not valid!"));
  ASSERT_NO_FATAL_FAILURE(AnswerOk());
  // The dialog stays open after the refusal, and the refusal left the key file's bytes unchanged.
  EXPECT_TRUE(Shows(kOldPasswordField)) << "the dialog closed after a wrong old password";
  EXPECT_EQ(testing_support::ReadFile(keyFile), keyBefore);

  // Only the old field is retyped. The two new-password fields still hold their earlier text.
  ASSERT_NO_FATAL_FAILURE(TypeInto(kOldPasswordField, kPassword));
  ASSERT_NO_FATAL_FAILURE(TapKey("Done"));
  ASSERT_NO_FATAL_FAILURE(ExpectMessage(kInformation, "Password is changed!"));
  ASSERT_NO_FATAL_FAILURE(AnswerOk());
  ASSERT_TRUE(WaitUntil([&] { return !Shows(kOldPasswordField); }, 5s)) << "the dialog stayed after the change";
  // A successful change rewrites the key file.
  EXPECT_NE(testing_support::ReadFile(keyFile), keyBefore);

  // The old password is now refused at mount.
  ASSERT_NO_FATAL_FAILURE(MountSelectedWithPassword(kPassword));
  ASSERT_NO_FATAL_FAILURE(ExpectMessage(kStop, "Password is invalid! Please re-enter!"));
  ASSERT_NO_FATAL_FAILURE(AnswerOk());
  EXPECT_TRUE(ListedAsDismounted("Vault"));

  ASSERT_NO_FATAL_FAILURE(MountSelectedWithPassword(kNewPassword));
  ASSERT_TRUE(WaitUntil([&] { return ListedAsMounted("Vault"); }, 20s));
  // The files written before the change are still there under the new password.
  ExpectFiles(Folder("Vault"), files);
}

TEST_P(CardOperationsE2ETest, DeleteAnsweredNoKeepsTheCardAndAnsweredYesDismountsItAndRemovesItsFiles) {
  ASSERT_NO_FATAL_FAILURE(CreateCard("Photos", kPassword));
  ASSERT_NO_FATAL_FAILURE(CreateCard("Music"));
  const Files files = SampleFiles();
  ASSERT_NO_FATAL_FAILURE(FillCard("Photos", kPassword, files));
  const fs::path cardFile = CardFile("Photos");
  // Mounted through velnorctl with the password on stdin, so the delete must deal with a mounted
  // card.
  ASSERT_EQ(Ctl({"mount", "Photos", "--password-stdin"}, std::string(kPassword) + "\n").exitCode, 0);
  ASSERT_NO_FATAL_FAILURE(StartOnScreen());
  ASSERT_NO_FATAL_FAILURE(SelectRow("Photos"));

  ASSERT_NO_FATAL_FAILURE(ToolsCardOperation(kDeleteCommand));
  ASSERT_NO_FATAL_FAILURE(ExpectMessage(kYesNo, "Are you sure you want to delete this card?"));
  // No keeps the row, the mount, both files and the contents.
  ASSERT_NO_FATAL_FAILURE(AnswerNo());
  EXPECT_TRUE(Row("Photos"));
  EXPECT_TRUE(ListedAsMounted("Photos"));
  EXPECT_TRUE(fs::exists(cardFile));
  EXPECT_TRUE(fs::exists(KeyFileOf(cardFile)));
  ExpectFiles(Folder("Photos"), files);

  // The tap-and-hold menu works on the row held, whichever was selected before.
  ASSERT_NO_FATAL_FAILURE(SelectRow("Music"));
  ASSERT_NO_FATAL_FAILURE(PopupCommand("Photos", kPopupDelete));
  ASSERT_NO_FATAL_FAILURE(ExpectMessage(kYesNo, "Are you sure you want to delete this card?"));
  ASSERT_NO_FATAL_FAILURE(AnswerYes());
  ASSERT_TRUE(WaitUntil([&] { return !Row("Photos").has_value(); }, 10s)) << "the row stayed";
  EXPECT_TRUE(Row("Music")) << "another card's row went";
  // Yes also dismounts the card, drops its active key and removes the card file and the key file.
  EXPECT_FALSE(platform::storage::fuse::IsFuseMountPoint(Folder("Photos")));
  EXPECT_FALSE(HasActiveKey("Photos"));
  EXPECT_FALSE(fs::exists(cardFile));
  EXPECT_FALSE(fs::exists(KeyFileOf(cardFile)));
  const auto listed = Listed();
  // velnorctl's list loses only the deleted card.
  EXPECT_EQ(listed.count("Photos"), 0u);
  EXPECT_EQ(listed.count("Music"), 1u);
}

TEST_P(CardOperationsE2ETest, PropertiesRenameShowsTheNewNameAtOnceAndTheCardMountsUnderIt) {
  ASSERT_NO_FATAL_FAILURE(CreateCard("Photos"));
  const Files files = SampleFiles();
  ASSERT_NO_FATAL_FAILURE(FillCard("Photos", "", files));
  const fs::path cardFile = CardFile("Photos");
  ASSERT_NO_FATAL_FAILURE(StartOnScreen());

  ASSERT_NO_FATAL_FAILURE(PopupCommand("Photos", kPopupProperties));
  ASSERT_TRUE(WaitUntil([&] { return Shows(kCardNameField); }, 5s)) << "no properties dialog";
  // The field starts with the card's current name.
  EXPECT_EQ(Control(kCardNameField).value()["text"], "Photos");
  ASSERT_NO_FATAL_FAILURE(TypeInto(kCardNameField, "Pictures"));
  ASSERT_NO_FATAL_FAILURE(TapKey("Done"));
  ASSERT_TRUE(WaitUntil([&] { return !Shows(kCardNameField); }, 5s)) << "the dialog stayed";
  EXPECT_TRUE(Row("Pictures")) << "the row does not show the new name";
  EXPECT_FALSE(Row("Photos"));
  const auto listed = Listed();
  ASSERT_EQ(listed.count("Pictures"), 1u);
  EXPECT_EQ(listed.count("Photos"), 0u);
  // Renaming changes only the name. The card file stays at the same path.
  EXPECT_EQ(CardFile("Pictures"), cardFile) << "the card file moved";

  ASSERT_NO_FATAL_FAILURE(PopupCommand("Pictures", kPopupMount));
  ASSERT_TRUE(WaitUntil([&] { return ListedAsMounted("Pictures"); }, 20s));
  EXPECT_TRUE(platform::storage::fuse::IsFuseMountPoint(Folder("Pictures")));
  // Mounting under the new name creates no folder under the old one.
  EXPECT_FALSE(fs::exists(Folder("Photos")));
  ExpectFiles(Folder("Pictures"), files);
}

TEST_P(CardOperationsE2ETest, PropertiesRefusesAnUnusableNameWithItsMessageAndChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(CreateCard("Photos"));
  ASSERT_NO_FATAL_FAILURE(CreateCard("Music"));
  // A folder in the device's root takes a name as much as a listed card does.
  fs::create_directory(temp.root() / "Tunes");
  ASSERT_NO_FATAL_FAILURE(StartOnScreen());
  ASSERT_NO_FATAL_FAILURE(SelectRow("Photos"));
  ASSERT_NO_FATAL_FAILURE(ToolsCardOperation(kPropertiesCommand));
  ASSERT_TRUE(WaitUntil([&] { return Shows(kCardNameField); }, 5s)) << "no properties dialog";

  // Each typed name is paired with the stop message it must bring up. The list covers a taken
  // name, the same name in capitals, a root folder's name, a name containing ':' and a name of
  // spaces only.
  const struct {
    const char* typed;
    const char* message;
  } kRefused[] = {
      {"Music", "This name is existing, please choose another name."},
      {"MUSIC", "This name is existing, please choose another name."},
      {"Tunes", "This name is existing, please choose another name."},
      {"Bad:Name", "Card name must not contain special characters."},
      {"   ", "Card name is empty! Enter card name please."},
  };
  for (const auto& refused : kRefused) {
    SCOPED_TRACE(refused.typed);
    // The dialog stays open after each refusal, so every name is typed into the same field.
    ASSERT_NO_FATAL_FAILURE(TypeInto(kCardNameField, refused.typed));
    ASSERT_NO_FATAL_FAILURE(TapKey("Done"));
    ASSERT_NO_FATAL_FAILURE(ExpectMessage(kStop, refused.message));
    ASSERT_NO_FATAL_FAILURE(AnswerOk());
    EXPECT_TRUE(Shows(kCardNameField)) << "the dialog closed on a refused name";
  }
  // Cancel after all the refusals must leave every card as it was.
  ASSERT_NO_FATAL_FAILURE(TapKey("Cancel"));
  ASSERT_TRUE(WaitUntil([&] { return !Shows(kCardNameField); }, 5s));
  // The list keeps its order, and neither card was renamed.
  EXPECT_EQ(CardNames(), (std::vector<std::string>{"Photos", "Music"}));
  const auto listed = Listed();
  EXPECT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed.count("Photos"), 1u);
}

TEST_P(CardOperationsE2ETest, PropertiesNewTimeoutReachesTheCardFileHeader) {
  // A 10-minute time-out, which the header stores in milliseconds: 10 × 60000 = 600000.
  ASSERT_EQ(Ctl({"create", "Photos", "--size", "4", "--timeout", "10"}).exitCode, 0);
  const fs::path cardFile = CardFile("Photos");
  ASSERT_EQ(HeaderTimeout(cardFile), 10u * 60000);
  ASSERT_NO_FATAL_FAILURE(StartOnScreen());
  ASSERT_NO_FATAL_FAILURE(SelectRow("Photos"));
  ASSERT_NO_FATAL_FAILURE(ToolsCardOperation(kPropertiesCommand));
  ASSERT_TRUE(WaitUntil([&] { return Shows(kTimeoutList); }, 5s)) << "no properties dialog";
  const json list = *Control(kTimeoutList);
  ASSERT_EQ(list["items"], (json{"5 mins", "10 mins", "15 mins", "30 mins", "1 hour", "2 hours", "3 hours"}));
  // Index 1 is "10 mins", the card's own time-out.
  EXPECT_EQ(list["selection"], 1) << "the card's own time-out is not chosen";

  // Tapping the closed list opens its drop-down.
  ASSERT_NO_FATAL_FAILURE(TapAt(list["rect"]));
  // The open list's entries carry their places; the closed list's are bare texts.
  const auto entry = [&]() -> std::optional<json> {
    std::optional<json> found;
    Window([&](const json& w) {
      if (w["visible"] != true) return false;
      for (const json& item : w.value("items", json::array())) {
        if (item.is_object() && item["text"] == "30 mins" && item.contains("rect")) found = item;
      }
      return found.has_value();
    });
    return found;
  };
  // The drop-down opens asynchronously.
  ASSERT_TRUE(WaitUntil([&] { return entry().has_value(); }, 5s)) << "the list did not open";
  ASSERT_NO_FATAL_FAILURE(TapAt((*entry())["rect"]));
  // Index 3 is "30 mins".
  ASSERT_TRUE(WaitUntil([&] { return Control(kTimeoutList).value()["selection"] == 3; }, 5s));
  ASSERT_NO_FATAL_FAILURE(TapKey("Done"));
  ASSERT_TRUE(WaitUntil([&] { return !Shows(kTimeoutList); }, 5s)) << "the dialog stayed";
  // 30 × 60000 = 1800000 ms.
  EXPECT_EQ(HeaderTimeout(cardFile), 30u * 60000);
  EXPECT_EQ(HeaderSize(cardFile), 4 * kMiB) << "the rest of the header changed";
  EXPECT_TRUE(Row("Photos"));
}

TEST_P(CardOperationsE2ETest, ResizeAsksFirstThenGrowsTheHeaderAndRowAndTheNextMountExtendsTheCard) {
  ASSERT_NO_FATAL_FAILURE(CreateCard("Docs"));
  const Files files = SampleFiles();
  ASSERT_NO_FATAL_FAILURE(FillCard("Docs", "", files));
  const fs::path cardFile = CardFile("Docs");
  // The file is the 4 MiB of card data plus a fixed overhead.
  ASSERT_EQ(fs::file_size(cardFile), 4 * kMiB + kCardFileOverhead);
  ASSERT_NO_FATAL_FAILURE(StartOnScreen());
  ASSERT_NO_FATAL_FAILURE(SelectRow("Docs"));

  // No menu offers Resize: its command reaches the main window from elsewhere, as any program
  // may post it.
  std::optional<std::string> mainWindow;
  // Looks for the visible top-level window titled "Velnor". The loop does not stop, so the last
  // match wins.
  for (const auto& window : Tree()) {
    if (window["text"] == "Velnor" && window["visible"] == true) mainWindow = window["handle"].get<std::string>();
  }
  ASSERT_TRUE(mainWindow) << "no main window";
  // Posts message number kWmCommand, with kResizeCommand as its argument, to that window handle.
  ASSERT_EQ(Ui({"post", *mainWindow, std::to_string(kWmCommand), std::to_string(kResizeCommand)}).exitCode, 0);
  ASSERT_TRUE(WaitUntil([&] { return Shows(kResizeSizeField); }, 5s)) << "no resize dialog";
  // The field's suggestion is selected: typing replaces it.
  ASSERT_EQ(Ui({"text", "8"}).exitCode, 0);
  ASSERT_EQ(Control(kResizeSizeField).value()["text"], "8");
  // Tapping the resize button asks for confirmation before anything changes.
  ASSERT_NO_FATAL_FAILURE(TapAt(Control(kResizeButton).value()["rect"]));
  ASSERT_NO_FATAL_FAILURE(ExpectMessage(kYesNo, "Are you sure you want to resize this card?"));
  ASSERT_NO_FATAL_FAILURE(AnswerNo());
  EXPECT_TRUE(Shows(kResizeSizeField)) << "the dialog closed on No";
  // No leaves the header at 4 MiB.
  EXPECT_EQ(HeaderSize(cardFile), 4 * kMiB);

  ASSERT_NO_FATAL_FAILURE(TapAt(Control(kResizeButton).value()["rect"]));
  ASSERT_NO_FATAL_FAILURE(ExpectMessage(kYesNo, "Are you sure you want to resize this card?"));
  ASSERT_NO_FATAL_FAILURE(AnswerYes());
  ASSERT_TRUE(WaitUntil([&] { return !Shows(kResizeSizeField); }, 5s)) << "the dialog stayed";
  EXPECT_EQ(HeaderSize(cardFile), 8 * kMiB);
  // The row shows the new size at once.
  EXPECT_EQ(Row("Docs").value()["texts"][1], "8.0 MB");

  ASSERT_NO_FATAL_FAILURE(ToolsCardOperation(kMountCommand));
  ASSERT_TRUE(WaitUntil([&] { return ListedAsMounted("Docs"); }, 20s));
  // The file itself grows only at the next mount, to 8 MiB plus the same overhead.
  EXPECT_EQ(fs::file_size(cardFile), 8 * kMiB + kCardFileOverhead);
  ExpectFiles(Folder("Docs"), files);
}

TEST_P(CardOperationsE2ETest, AddExistingCardAddsACopiedCardThatMountsWithItsPasswordAndShowsItsFiles) {
  ASSERT_NO_FATAL_FAILURE(CreateCard("Travel", kPassword));
  const Files files = SampleFiles();
  ASSERT_NO_FATAL_FAILURE(FillCard("Travel", kPassword, files));
  const fs::path original = CardFile("Travel");
  // A folder in the device root holds copies of the card file and the key file under their own
  // names.
  const fs::path backup = temp.root() / "Backup";
  fs::create_directory(backup);
  fs::copy_file(original, backup / "Travel.nbl");
  fs::copy_file(KeyFileOf(original), backup / "Travel.sys");
  // The copy's name is free once the card it was copied from is gone.
  ASSERT_EQ(Ctl({"delete", "Travel", "--yes"}).exitCode, 0);
  ASSERT_NO_FATAL_FAILURE(StartOnScreen());
  // With the original deleted, the list starts with no cards.
  ASSERT_TRUE(CardNames().empty());

  ASSERT_NO_FATAL_FAILURE(TapKey("Tools"));
  ASSERT_NO_FATAL_FAILURE(TapMenuCommand(kAddExistingCardCommand));
  ASSERT_NO_FATAL_FAILURE(PickInBackup("Travel.nbl"));
  ASSERT_NO_FATAL_FAILURE(TapKey("Add"));
  ASSERT_TRUE(WaitUntil([&] { return Row("Travel").has_value(); }, 5s)) << "no new row";
  EXPECT_EQ(Row("Travel").value()["texts"][1], "4.0 MB");
  // The card is recorded at the copy's path, written with backslashes from the device root.
  EXPECT_EQ(Listed()["Travel"].second, "\\Backup\\Travel.nbl");

  ASSERT_NO_FATAL_FAILURE(SelectRow("Travel"));
  ASSERT_NO_FATAL_FAILURE(MountSelectedWithPassword(kPassword));
  ASSERT_TRUE(WaitUntil([&] { return ListedAsMounted("Travel"); }, 20s));
  // The copy mounts with the original password and shows the files written earlier.
  ExpectFiles(Folder("Travel"), files);
}

TEST_P(CardOperationsE2ETest, AddExistingCardRefusesATextFileNamedAsACardFile) {
  ASSERT_NO_FATAL_FAILURE(CreateCard("Photos"));
  const fs::path backup = temp.root() / "Backup";
  fs::create_directory(backup);
  // Shorter than a card file's header, and long enough to hold words no header has.
  ASSERT_TRUE(testing_support::WriteWithCalls(backup / "shopping.nbl", "milk, eggs, bread\n"));
  // 40 + 11 + 2000 = 2051 bytes, longer than the first file.
  ASSERT_TRUE(testing_support::WriteWithCalls(backup / "letter.nbl",
                                              std::string(40, 'x').append("Dear Anna,\n").append(2000, 'y')));
  ASSERT_NO_FATAL_FAILURE(StartOnScreen());

  // Each file is refused in turn, and after each refusal only Photos is listed, in the window and
  // by velnorctl.
  for (const char* file : {"shopping.nbl", "letter.nbl"}) {
    SCOPED_TRACE(file);
    ASSERT_NO_FATAL_FAILURE(TapKey("Tools"));
    ASSERT_NO_FATAL_FAILURE(TapMenuCommand(kAddExistingCardCommand));
    ASSERT_NO_FATAL_FAILURE(PickInBackup(file));
    ASSERT_NO_FATAL_FAILURE(TapKey("Add"));
    ASSERT_NO_FATAL_FAILURE(ExpectMessage(kStop, "Add failed! This file is not a card file."));
    ASSERT_NO_FATAL_FAILURE(AnswerOk());
    EXPECT_EQ(CardNames(), (std::vector<std::string>{"Photos"}));
    const auto listed = Listed();
    EXPECT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.count("Photos"), 1u);
  }
}

// Names each instance after its screen string, such as Screens/CardOperationsE2ETest.Name/240x320.
std::string ScreenName(const ::testing::TestParamInfo<const char*>& screen) { return screen.param; }

INSTANTIATE_TEST_SUITE_P(Screens, CardOperationsE2ETest, ::testing::Values("240x320", "480x640"), ScreenName);

}  // namespace
