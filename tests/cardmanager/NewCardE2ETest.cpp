// The New Card command end to end: Tools, New Card in the real card manager on the headless
// display at 240x320 and at 480x640, the new card wizard filled in as a user does, and the card
// looked for where it lands: its row at once (not mounted, with or without a password), `velnorctl
// list`, the card and key files and the card file's header, and the files inside the card after a
// mount from the window. On a storage card the wizard counts the storage card's own free space
// and the card file gets its full length at once. Creation over a card file or key file that is
// there but not listed is refused and leaves its bytes as they were; Cancel makes nothing.
//
// A message counts as the user sees it: the program's box must match, pixel for pixel, the box
// the skin tests' message box probe shows for the expected text and type. The texts are
// written out here, so a changed message fails a test.
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/storage/fuse/MountPoint.h"
#include "tests/cardmanager/CardOperationsFixture.h"

namespace {

using namespace cardmanager_test;

constexpr unsigned kNewCardCommand = 32777;
// The wizard's controls.
constexpr int kWizardName = 4437;
constexpr int kWizardSize = 4440;
constexpr int kWizardPosition = 4129;
constexpr int kWizardEncryption = 4130;
constexpr int kWizardPassword = 4438;
constexpr int kWizardRetype = 4439;

constexpr std::uintmax_t kHeaderBytes = 512;
constexpr std::uintmax_t kKeyFileBytes = 1024;
constexpr std::uint32_t kFiveMinutes = 300000;

class NewCardE2ETest : public CardOperationsFixture, public ::testing::WithParamInterface<const char*> {
 protected:
  void StartOnScreen() { Start(GetParam()); }

  fs::path DataFolder() const { return temp.root() / "Velnor" / "Data"; }

  void OpenWizard() {
    ASSERT_NO_FATAL_FAILURE(TapKey("Tools"));
    ASSERT_NO_FATAL_FAILURE(TapMenuCommand(kNewCardCommand));
    ASSERT_TRUE(WaitUntil([&] { return Shows(kWizardName); }, 10s)) << "no new card wizard";
  }
  // Opens the list and taps the entry, as a user picks one.
  void ChooseEntry(int list, const std::string& text) {
    ASSERT_NO_FATAL_FAILURE(TapAt(Control(list).value()["rect"]));
    std::optional<json> entry;
    ASSERT_TRUE(WaitUntil(
        [&] {
          Window([&](const json& w) {
            if (w["class"] != "ComboLBox" || w["visible"] != true) return false;
            for (const json& item : w.value("items", json::array())) {
              if (item["text"] == text && item.contains("rect")) entry = item;
            }
            return entry.has_value();
          });
          return entry.has_value();
        },
        5s))
        << "the list offers no " << text;
    ASSERT_NO_FATAL_FAILURE(TapAt((*entry)["rect"]));
  }
  // The first page filled and finished: no encryption and Finish, or a password on the second page.
  void MakeCard(const std::string& name, const std::string& megabytes, const std::string& password = "") {
    ASSERT_NO_FATAL_FAILURE(OpenWizard());
    ASSERT_NO_FATAL_FAILURE(TypeInto(kWizardName, name));
    ASSERT_NO_FATAL_FAILURE(TypeInto(kWizardSize, megabytes));
    if (password.empty()) {
      ASSERT_NO_FATAL_FAILURE(ChooseEntry(kWizardEncryption, "None"));
      ASSERT_NO_FATAL_FAILURE(TapKey("Finish"));
      return;
    }
    ASSERT_NO_FATAL_FAILURE(TapKey("Next"));
    ASSERT_TRUE(WaitUntil([&] { return Shows(kWizardPassword); }, 5s)) << "no password page";
    ASSERT_NO_FATAL_FAILURE(TypeInto(kWizardPassword, password));
    ASSERT_NO_FATAL_FAILURE(TypeInto(kWizardRetype, password));
    ASSERT_NO_FATAL_FAILURE(TapKey("Finish"));
  }
  // The texts of the row's tap-and-hold menu, which follow the row's mounted and password flags.
  std::vector<std::string> RowMenu(const std::string& name) {
    HoldAt(Row(name).value()["rect"]);
    EXPECT_TRUE(WaitUntil([&] { return MenuItem("Delete").has_value(); }, 5s));
    std::vector<std::string> texts = MenuTexts();
    Ui({"key", "Escape"});
    return texts;
  }
};

TEST_P(NewCardE2ETest, ACardWithoutPasswordShowsAtOnceNotMountedAndMountsFromTheWindow) {
  ASSERT_NO_FATAL_FAILURE(StartOnScreen());
  ASSERT_NO_FATAL_FAILURE(MakeCard("Notes", "4"));
  ASSERT_TRUE(WaitUntil([&] { return Row("Notes").has_value(); }, 10s)) << "no new row";
  EXPECT_FALSE(Shows(kWizardName)) << "the wizard stayed";
  EXPECT_EQ(Row("Notes").value()["texts"], json({"Notes", "4.0 MB", "0.0 KB"}));
  EXPECT_EQ(RowMenu("Notes"), (std::vector<std::string>{"Mount", "Delete", "Properties.."}));

  EXPECT_EQ(Listed()["Notes"], (std::pair<std::string, std::string>{"-", "\\Velnor\\Data\\Notes.nbl"}));
  const fs::path cardFile = DataFolder() / "Notes.nbl";
  EXPECT_EQ(fs::file_size(cardFile), kHeaderBytes);
  const std::string header = testing_support::ReadFile(cardFile);
  EXPECT_EQ(WordAt(header, 0), 4 * kMiB);
  EXPECT_EQ(WordAt(header, 4), 0u);
  EXPECT_EQ(WordAt(header, 8), 0u);  // no password
  EXPECT_EQ(WordAt(header, 12), kFiveMinutes);
  EXPECT_FALSE(fs::exists(KeyFileOf(cardFile)));

  ASSERT_NO_FATAL_FAILURE(PopupCommand("Notes", kPopupMount));
  ASSERT_TRUE(WaitUntil([&] { return ListedAsMounted("Notes"); }, 20s));
  EXPECT_TRUE(platform::storage::fuse::IsFuseMountPoint(Folder("Notes")));
  const Files files = SampleFiles();
  WriteFiles(Folder("Notes"), files);
  ExpectFiles(Folder("Notes"), files);
  EXPECT_EQ(fs::file_size(cardFile), 4 * kMiB + kCardFileOverhead);
}

TEST_P(NewCardE2ETest, ACardWithPasswordGetsItsKeyFileAndMountsOnlyWithThatPassword) {
  ASSERT_NO_FATAL_FAILURE(StartOnScreen());
  ASSERT_NO_FATAL_FAILURE(MakeCard("Vault", "4", kPassword));
  ASSERT_TRUE(WaitUntil([&] { return Row("Vault").has_value(); }, 10s)) << "no new row";
  EXPECT_EQ(Row("Vault").value()["texts"], json({"Vault", "4.0 MB", "0.0 KB"}));
  EXPECT_EQ(RowMenu("Vault"), (std::vector<std::string>{"Mount", "Delete", "Change Password...", "Properties.."}));
  EXPECT_TRUE(ListedAsDismounted("Vault"));
  const fs::path cardFile = DataFolder() / "Vault.nbl";
  EXPECT_EQ(WordAt(testing_support::ReadFile(cardFile), 8), 1u);
  EXPECT_EQ(fs::file_size(KeyFileOf(cardFile)), kKeyFileBytes);

  ASSERT_NO_FATAL_FAILURE(SelectRow("Vault"));
  ASSERT_NO_FATAL_FAILURE(MountSelectedWithPassword(kNewPassword));
  ASSERT_NO_FATAL_FAILURE(ExpectMessage(kStop, "Password is invalid! Please re-enter!"));
  ASSERT_NO_FATAL_FAILURE(AnswerOk());
  EXPECT_TRUE(ListedAsDismounted("Vault"));
  ASSERT_NO_FATAL_FAILURE(MountSelectedWithPassword(kPassword));
  ASSERT_TRUE(WaitUntil([&] { return ListedAsMounted("Vault"); }, 20s));
  const Files files = SampleFiles();
  WriteFiles(Folder("Vault"), files);
  ExpectFiles(Folder("Vault"), files);
}

TEST_P(NewCardE2ETest, CreationOverFilesThatAreNotListedIsRefusedAndTheirBytesStay) {
  ASSERT_NO_FATAL_FAILURE(CreateCard("Travel", kPassword));
  ASSERT_NO_FATAL_FAILURE(FillCard("Travel", kPassword, SampleFiles()));
  // A copy of a card under another name, and a key file alone: neither is listed, but creation
  // must not cut the one or replace the other. The wizard asks creation's own checks, so it
  // refuses them and stays open with the name typed, for the user to choose another.
  fs::copy_file(DataFolder() / "Travel.nbl", DataFolder() / "Orphan.nbl");
  fs::copy_file(DataFolder() / "Travel.sys", DataFolder() / "Lonely.sys");
  // A folder in the root takes a name as a listed card does.
  fs::create_directory(temp.root() / "Tunes");
  const struct {
    const char* name;
    const char* file;  // there before, kept to the byte
    std::uint32_t style;
    const char* message;
  } kRefused[] = {
      {"Orphan", "Orphan.nbl", kInformation,
       "Data file corresponding with this name and position is existing, please choose another name."},
      {"Lonely", "Lonely.sys", kInformation,
       "Data file corresponding with this name and position is existing, please choose another name."},
      {"Tunes", nullptr, kInformation, "This name is existing, please choose another name."},
  };
  ASSERT_NO_FATAL_FAILURE(StartOnScreen());
  for (const auto& refused : kRefused) {
    SCOPED_TRACE(refused.name);
    const fs::path kept = refused.file ? DataFolder() / refused.file : fs::path();
    const std::string before = refused.file ? testing_support::ReadFile(kept) : "";
    ASSERT_NO_FATAL_FAILURE(MakeCard(refused.name, "4"));
    ASSERT_NO_FATAL_FAILURE(ExpectMessage(refused.style, refused.message));
    ASSERT_NO_FATAL_FAILURE(AnswerOk());
    ASSERT_TRUE(WaitUntil([&] { return Shows(kWizardName); }, 5s)) << "the wizard closed";
    EXPECT_EQ(Control(kWizardName).value()["text"], refused.name);
    ASSERT_NO_FATAL_FAILURE(TapKey("Cancel"));
    ASSERT_TRUE(WaitUntil([&] { return !Shows(kWizardName); }, 5s)) << "the wizard stayed";
    EXPECT_FALSE(Row(refused.name));
    EXPECT_EQ(Listed().count(refused.name), 0u);
    if (refused.file) {
      EXPECT_TRUE(testing_support::ReadFile(kept) == before) << "the file changed";
    } else {
      EXPECT_FALSE(fs::exists(DataFolder() / (std::string(refused.name) + ".nbl")));
    }
  }
  EXPECT_FALSE(fs::exists(DataFolder() / "Lonely.nbl"));
  EXPECT_EQ(CardNames(), (std::vector<std::string>{"Travel"}));
  // The card that was copied still opens with its files.
  ASSERT_EQ(Ctl({"mount", "Travel", "--password-stdin"}, std::string(kPassword) + "\n").exitCode, 0);
  ExpectFiles(Folder("Travel"), SampleFiles());
}

TEST_P(NewCardE2ETest, AFailedCreationIsToldAndListsNothing) {
  // The data folder cannot be made where a file has its name.
  fs::create_directories(temp.root() / "Velnor");
  ASSERT_TRUE(testing_support::WriteWithCalls(temp.root() / "Velnor" / "Data", "not a folder"));
  ASSERT_NO_FATAL_FAILURE(StartOnScreen());
  ASSERT_NO_FATAL_FAILURE(MakeCard("Broken", "4", kPassword));
  ASSERT_NO_FATAL_FAILURE(ExpectMessage(kStop, "Create new card failed!"));
  ASSERT_NO_FATAL_FAILURE(AnswerOk());
  EXPECT_TRUE(CardNames().empty());
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(testing_support::ReadFile(temp.root() / "Velnor" / "Data"), "not a folder");
}

TEST_P(NewCardE2ETest, CancelOnEitherPageMakesNothingAndAMountedCardIsNoPosition) {
  ASSERT_NO_FATAL_FAILURE(CreateCard("Music"));
  ASSERT_EQ(Ctl({"mount", "Music"}).exitCode, 0);
  ASSERT_NO_FATAL_FAILURE(StartOnScreen());

  ASSERT_NO_FATAL_FAILURE(OpenWizard());
  EXPECT_EQ(Control(kWizardPosition).value()["items"], json({"Main Memory"}));
  ASSERT_NO_FATAL_FAILURE(TypeInto(kWizardName, "Nothing"));
  ASSERT_NO_FATAL_FAILURE(TapKey("Cancel"));
  ASSERT_TRUE(WaitUntil([&] { return !Shows(kWizardName); }, 5s)) << "the wizard stayed";

  ASSERT_NO_FATAL_FAILURE(OpenWizard());
  ASSERT_NO_FATAL_FAILURE(TypeInto(kWizardName, "Nothing"));
  ASSERT_NO_FATAL_FAILURE(TapKey("Next"));
  ASSERT_TRUE(WaitUntil([&] { return Shows(kWizardPassword); }, 5s)) << "no password page";
  ASSERT_NO_FATAL_FAILURE(TypeInto(kWizardPassword, kPassword));
  ASSERT_NO_FATAL_FAILURE(TapKey("Cancel"));
  ASSERT_TRUE(WaitUntil([&] { return !Shows(kWizardPassword); }, 5s)) << "the wizard stayed";

  EXPECT_FALSE(MessageBox().has_value());
  EXPECT_EQ(CardNames(), (std::vector<std::string>{"Music"}));
  const auto listed = Listed();
  EXPECT_EQ(listed.size(), 1u);
  EXPECT_FALSE(fs::exists(DataFolder() / "Nothing.nbl"));
  EXPECT_FALSE(fs::exists(DataFolder() / "Nothing.sys"));
}

TEST_P(NewCardE2ETest, ACardOnAStorageCardFitsItsFreeSpaceAndTakesItsFullLengthAtOnce) {
  const auto added = Ctl({"storage-card", "add", "SD", "--size", "8"});
  ASSERT_EQ(added.exitCode, 0) << added.err;
  ASSERT_NO_FATAL_FAILURE(StartOnScreen());
  ASSERT_NO_FATAL_FAILURE(OpenWizard());
  EXPECT_EQ(Control(kWizardPosition).value()["items"], json({"SD", "Main Memory"}));
  ASSERT_NO_FATAL_FAILURE(ChooseEntry(kWizardPosition, "SD"));
  // The storage card's own volume, whose free space nothing else changes.
  struct statvfs volume {};
  ASSERT_EQ(::statvfs(Folder("SD").c_str(), &volume), 0);
  const std::uint64_t freeMegabytes = std::uint64_t{volume.f_bfree} * volume.f_frsize / kMiB;
  ASSERT_LT(freeMegabytes, 8u);
  ASSERT_NO_FATAL_FAILURE(TypeInto(kWizardName, "Trip"));
  ASSERT_NO_FATAL_FAILURE(TypeInto(kWizardSize, std::to_string(freeMegabytes + 1)));
  ASSERT_NO_FATAL_FAILURE(ChooseEntry(kWizardEncryption, "None"));
  ASSERT_NO_FATAL_FAILURE(TapKey("Finish"));
  ASSERT_NO_FATAL_FAILURE(ExpectMessage(
      kStop, "Not enough memory to create new card. Available memory is " + std::to_string(freeMegabytes) + " MB"));
  ASSERT_NO_FATAL_FAILURE(AnswerOk());
  ASSERT_TRUE(Shows(kWizardName)) << "the wizard closed on a refusal";

  ASSERT_NO_FATAL_FAILURE(TypeInto(kWizardSize, "4"));
  ASSERT_NO_FATAL_FAILURE(TapKey("Finish"));
  ASSERT_TRUE(WaitUntil([&] { return Row("Trip").has_value(); }, 20s)) << "no new row";
  EXPECT_EQ(Row("Trip").value()["texts"], json({"Trip", "4.0 MB", "0.0 KB"}));
  EXPECT_EQ(Listed()["Trip"], (std::pair<std::string, std::string>{"-", "\\SD\\Velnor\\Data\\Trip.nbl"}));
  const fs::path cardFile = Folder("SD") / "Velnor" / "Data" / "Trip.nbl";
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(cardFile); }, 10s)) << "the storage card came back without the card";
  EXPECT_EQ(fs::file_size(cardFile), 4 * kMiB + kCardFileOverhead);
  EXPECT_EQ(WordAt(testing_support::ReadFile(cardFile), 0), 4 * kMiB + kCardFileOverhead);

  ASSERT_NO_FATAL_FAILURE(PopupCommand("Trip", kPopupMount));
  ASSERT_TRUE(WaitUntil([&] { return ListedAsMounted("Trip"); }, 20s));
  const Files files = SampleFiles();
  WriteFiles(Folder("Trip"), files);
  ExpectFiles(Folder("Trip"), files);
}

std::string ScreenName(const ::testing::TestParamInfo<const char*>& screen) { return screen.param; }

INSTANTIATE_TEST_SUITE_P(Screens, NewCardE2ETest, ::testing::Values("240x320", "480x640"), ScreenName);

}  // namespace
