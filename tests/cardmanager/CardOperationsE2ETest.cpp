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

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/storage/fuse/MountPoint.h"
#include "tests/cardmanager/CardManagerFixture.h"
#include "tests/support/Picture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using dismount_test::WaitUntil;
using nlohmann::json;

// Commands of Tools and its Card Operations submenu.
constexpr unsigned kMountCommand = 32815;
constexpr unsigned kAddExistingCardCommand = 32778;
constexpr unsigned kChangePasswordCommand = 32817;
constexpr unsigned kDeleteCommand = 32819;
constexpr unsigned kPropertiesCommand = 32820;
constexpr unsigned kResizeCommand = 32821;
constexpr unsigned kWmCommand = 0x0111;
// The tap-and-hold menu's commands.
constexpr unsigned kPopupMount = 3000;
constexpr unsigned kPopupDelete = 3004;
constexpr unsigned kPopupProperties = 3005;

// Controls of the dialogs.
constexpr int kEnterPasswordField = 13380;
constexpr int kOldPasswordField = 838;
constexpr int kNewPasswordField = 839;
constexpr int kRetypePasswordField = 840;
constexpr int kCardNameField = 839;
constexpr int kTimeoutList = 840;
constexpr int kResizeSizeField = 1000;
constexpr int kResizeButton = 1002;
constexpr int kCardFileTree = 1003;

// Message box types: buttons in the low four bits, the icon above them.
constexpr std::uint32_t kYesNo = 0x04;
constexpr std::uint32_t kStop = 0x10;
constexpr std::uint32_t kInformation = 0x40;

constexpr char kPassword[] = "opensesame";
constexpr char kNewPassword[] = "N3w#pass";
constexpr std::uint32_t kMiB = 1u << 20;
// The card's data area follows the card file's first 1024 bytes.
constexpr std::uintmax_t kCardFileOverhead = 1024;

using Files = std::map<std::string, std::string>;

// What a user keeps on a card: a short note, a file of many clusters, one in a folder.
Files SampleFiles() {
  std::string photo(700 * 1024, '\0');
  std::uint32_t state = 12345;
  for (char& byte : photo) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 24);
  }
  return {{"notes.txt", "Buy film, charge the batteries.\n"},
          {"photo.bin", photo},
          {"Trips/day1.txt", std::string(5000, 'd')}};
}

void WriteFiles(const fs::path& folder, const Files& files) {
  for (const auto& [name, bytes] : files) {
    fs::create_directories((folder / name).parent_path());
    ASSERT_TRUE(testing_support::WriteWithCalls(folder / name, bytes)) << name;
  }
}

void ExpectFiles(const fs::path& folder, const Files& files) {
  for (const auto& [name, bytes] : files) {
    const std::string read = testing_support::ReadFile(folder / name);
    EXPECT_TRUE(read == bytes) << name << ": " << read.size() << " bytes read back of " << bytes.size();
  }
}

std::uint32_t WordAt(const std::string& bytes, std::size_t offset) {
  if (bytes.size() < offset + 4) return 0;
  std::uint32_t word = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    word |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
  }
  return word;
}

// A card file's header as any program reads the file: size at byte 0, time-out at byte 12.
std::uint32_t HeaderSize(const fs::path& cardFile) { return WordAt(testing_support::ReadFile(cardFile), 0); }
std::uint32_t HeaderTimeout(const fs::path& cardFile) { return WordAt(testing_support::ReadFile(cardFile), 12); }

fs::path KeyFileOf(const fs::path& cardFile) { return fs::path(cardFile).replace_extension(".sys"); }

fs::path MessageBoxProbe() { return fs::read_symlink("/proc/self/exe").parent_path() / "skinui_msgbox_probe"; }

class CardOperationsE2ETest : public cardmanager_test::CardManagerFixture,
                              public ::testing::WithParamInterface<const char*> {
 protected:
  void StartOnScreen() { Start(GetParam()); }

  // The cards `velnorctl list` shows, each with its state and its card file's device path.
  std::map<std::string, std::pair<std::string, std::string>> Listed() {
    std::map<std::string, std::pair<std::string, std::string>> cards;
    const auto list = Ctl({"list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    std::istringstream lines(list.out);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string name, state;
      words >> name >> state;
      const std::size_t path = line.find('\\');
      if (!name.empty()) cards[name] = {state, path == std::string::npos ? "" : line.substr(path)};
    }
    return cards;
  }
  // The host path of a listed card's file.
  fs::path CardFile(const std::string& name) {
    const auto cards = Listed();
    const auto found = cards.find(name);
    if (found == cards.end()) return {};
    fs::path path = temp.root();
    std::istringstream parts(found->second.second);
    for (std::string part; std::getline(parts, part, '\\');) {
      if (!part.empty()) path /= part;
    }
    return path;
  }

  // Mounts the card with velnorctl, writes the files into it and dismounts it again, so the
  // window starts from a card at rest that holds them.
  void FillCard(const std::string& name, const std::string& password, const Files& files) {
    const auto mounted =
        password.empty() ? Ctl({"mount", name}) : Ctl({"mount", name, "--password-stdin"}, password + "\n");
    ASSERT_EQ(mounted.exitCode, 0) << mounted.err;
    WriteFiles(Folder(name), files);
    const auto dismounted = Ctl({"dismount", name});
    ASSERT_EQ(dismounted.exitCode, 0) << dismounted.err;
  }

  std::optional<json> Control(int id) {
    return Window([&](const json& w) { return w["id"] == id && w["visible"] == true && !w.contains("rows"); });
  }
  bool Shows(int id) { return Control(id).has_value(); }
  // An item of the open menus, by its command.
  std::optional<json> MenuItemWithId(unsigned id) {
    std::optional<json> found;
    Window([&](const json& w) {
      for (const json& item : w.value("menu", json::array())) {
        if (item["id"] == id) found = item;
      }
      return found.has_value();
    });
    return found;
  }
  void TapMenuCommand(unsigned id) {
    ASSERT_TRUE(WaitUntil([&] { return MenuItemWithId(id).has_value(); }, 5s)) << "no menu item for command " << id;
    const json item = *MenuItemWithId(id);
    ASSERT_EQ(item["enabled"], true) << item["text"];
    TapAt(item["rect"]);
  }
  void ToolsCardOperation(unsigned id) {
    TapKey("Tools");
    TapItem("Card Operations");
    TapMenuCommand(id);
  }
  void PopupCommand(const std::string& row, unsigned id) {
    const auto shown = Row(row);
    ASSERT_TRUE(shown) << row;
    HoldAt((*shown)["rect"]);
    TapMenuCommand(id);
  }

  // Replaces a field's text as a user does: a tap at its right end puts the caret after the
  // text, backspaces remove it, then the new text is typed.
  void TypeInto(int id, const std::string& text) {
    ASSERT_TRUE(WaitUntil([&] { return Shows(id); }, 5s)) << "no field " << id;
    const json field = *Control(id);
    const json& rect = field["rect"];
    const int x = rect[2].get<int>() - 3 * Scale();
    const int y = (rect[1].get<int>() + rect[3].get<int>()) / 2;
    ASSERT_EQ(Ui({"tap", std::to_string(x), std::to_string(y)}).exitCode, 0);
    const int length = field.contains("textLength") ? field["textLength"].get<int>()
                                                    : static_cast<int>(field.value("text", std::string()).size());
    if (length > 0) {
      ASSERT_EQ(Ui({"text", std::string(static_cast<std::size_t>(length), '\b')}).exitCode, 0);
    }
    if (!text.empty()) {
      ASSERT_EQ(Ui({"text", text}).exitCode, 0);
    }
    // A password field tells only its length.
    const json typed = Control(id).value_or(json::object());
    if (field.contains("textLength")) {
      ASSERT_EQ(typed.value("textLength", -1), static_cast<int>(text.size())) << "field " << id;
    } else {
      ASSERT_EQ(typed.value("text", std::string()), text) << "field " << id;
    }
  }

  struct BoxShot {
    json rect;
    int uncoveredBottom = 0;  // a window above the box, such as the input panel, may hide its foot
    testing_support::Picture picture;
  };
  // The message box's picture once it has opened fully and holds still.
  std::optional<BoxShot> SettledBox(pid_t program, const std::string& name) {
    json last;
    json handle;
    const bool settled = WaitUntil(
        [&] {
          const auto box = MessageBox(program);
          if (!box) return false;
          const bool same = (*box)["rect"] == last;
          last = (*box)["rect"];
          handle = (*box)["handle"];
          return same;
        },
        10s);
    if (!settled) return std::nullopt;
    BoxShot shot;
    shot.rect = last;
    shot.uncoveredBottom = last[3].get<int>();
    // The tree lists the top-level windows topmost first.
    for (const json& window : Tree(program)) {
      if (window["handle"] == handle) break;
      const json& above = window["rect"];
      if (window["visible"] == true && above[0].get<int>() <= last[0].get<int>() &&
          above[2].get<int>() >= last[2].get<int>() && above[1].get<int>() > last[1].get<int>()) {
        shot.uncoveredBottom = std::min(shot.uncoveredBottom, above[1].get<int>());
      }
    }
    const fs::path file = temp.folder() / (name + ".png");
    if (Ui(program, {"shot", file.string()}).exitCode != 0) return std::nullopt;
    auto picture = testing_support::ReadPng(file);
    if (!picture) return std::nullopt;
    shot.picture = std::move(*picture);
    return shot;
  }

  // Waits for the program's message box and compares it with the probe's box of that text
  // and type, as far as it is not hidden; its text and buttons must not be.
  void ExpectMessage(std::uint32_t type, const std::string& text) {
    SCOPED_TRACE(text);
    const auto shown = SettledBox(manager_->pid(), "shown");
    ASSERT_TRUE(shown) << "no message box";
    char typeText[16];
    std::snprintf(typeText, sizeof typeText, "%x", type);
    dismount_test::RunningProgram probe(MessageBoxProbe(), {std::string(typeText) + ":" + text}, temp.folder());
    ASSERT_TRUE(probe.started());
    const auto expected = SettledBox(probe.pid(), "expected");
    ASSERT_TRUE(expected) << "the probe showed no message box";
    const json& rect = expected->rect;
    ASSERT_EQ(shown->rect, rect) << "the box's size differs from the expected message's";
    // Below the row of buttons lies only the box's margin of 10 units.
    ASSERT_GE(shown->uncoveredBottom, rect[3].get<int>() - 10 * Scale()) << "a window hides the message";
    const auto area = [&](const testing_support::Picture& picture) {
      return picture.Area(rect[0].get<int>(), rect[1].get<int>(), rect[2].get<int>(), shown->uncoveredBottom);
    };
    EXPECT_TRUE(area(shown->picture) == area(expected->picture)) << "the box shows another message";
  }

  // Taps a button of the open message box, counted from the left; -1 for the one button of a
  // box that has one, which sits in the middle.
  void AnswerMessage(int button) {
    // Two buttons 77 units wide and 6 apart, centred, the first starting 38 units in; their row
    // is 26 high and ends 10 units above the box's bottom.
    constexpr int kFirstButtonCentre = 38 + 77 / 2;
    constexpr int kButtonPitch = 77 + 6;
    constexpr int kRowCentreAboveBottom = 10 + 26 / 2;
    const auto box = MessageBox();
    ASSERT_TRUE(box);
    const json& rect = (*box)["rect"];
    const int s = Scale();
    const int x = button < 0 ? (rect[0].get<int>() + rect[2].get<int>()) / 2
                             : rect[0].get<int>() + (kFirstButtonCentre + kButtonPitch * button) * s;
    const int y = rect[3].get<int>() - kRowCentreAboveBottom * s;
    ASSERT_EQ(Ui({"tap", std::to_string(x), std::to_string(y)}).exitCode, 0);
    ASSERT_TRUE(WaitUntil([&] { return !MessageBox().has_value(); }, 5s)) << "the message box did not close";
  }
  void AnswerOk() { AnswerMessage(-1); }
  void AnswerYes() { AnswerMessage(0); }
  void AnswerNo() { AnswerMessage(1); }

  // Mounts the selected card from the Tools menu, typing its password into the
  // enter-password dialog.
  void MountSelectedWithPassword(const std::string& password) {
    ToolsCardOperation(kMountCommand);
    ASSERT_TRUE(WaitUntil([&] { return Shows(kEnterPasswordField); }, 5s)) << "no password dialog";
    ASSERT_EQ(Ui({"text", password}).exitCode, 0);
    TapKey("Done");
  }

  // The tree item of the add-existing dialog with that text.
  std::optional<json> TreeItem(const std::string& text) {
    const auto tree = Control(kCardFileTree);
    if (!tree) return std::nullopt;
    for (const json& item : (*tree)["items"]) {
      if (item["text"] == text) return item;
    }
    return std::nullopt;
  }
  // Opens Backup in the folder tree and selects the card file in it.
  void PickInBackup(const std::string& fileName) {
    ASSERT_TRUE(WaitUntil([&] { return TreeItem("Backup").has_value(); }, 5s)) << "no Backup folder in the tree";
    TapAt((*TreeItem("Backup"))["rect"]);
    ASSERT_EQ(Ui({"key", "Right"}).exitCode, 0);
    ASSERT_TRUE(WaitUntil([&] { return TreeItem(fileName).has_value(); }, 5s)) << fileName << " is not listed";
    TapAt((*TreeItem(fileName))["rect"]);
    ASSERT_TRUE(WaitUntil([&] { return TreeItem(fileName).value()["selected"] == true; }, 5s));
  }
};

TEST_P(CardOperationsE2ETest, ChangePasswordRefusesAWrongOldOneThenTheMountTakesOnlyTheNewOne) {
  ASSERT_NO_FATAL_FAILURE(CreateCard("Vault", kPassword));
  const Files files = SampleFiles();
  ASSERT_NO_FATAL_FAILURE(FillCard("Vault", kPassword, files));
  const fs::path keyFile = KeyFileOf(CardFile("Vault"));
  const std::string keyBefore = testing_support::ReadFile(keyFile);
  ASSERT_FALSE(keyBefore.empty());
  ASSERT_NO_FATAL_FAILURE(StartOnScreen());
  ASSERT_NO_FATAL_FAILURE(SelectRow("Vault"));

  ASSERT_NO_FATAL_FAILURE(ToolsCardOperation(kChangePasswordCommand));
  ASSERT_TRUE(WaitUntil([&] { return Shows(kOldPasswordField); }, 5s)) << "no change-password dialog";
  ASSERT_NO_FATAL_FAILURE(TypeInto(kOldPasswordField, "wrongpass"));
  ASSERT_NO_FATAL_FAILURE(TypeInto(kNewPasswordField, kNewPassword));
  ASSERT_NO_FATAL_FAILURE(TypeInto(kRetypePasswordField, kNewPassword));
  ASSERT_NO_FATAL_FAILURE(TapKey("Done"));
  ASSERT_NO_FATAL_FAILURE(ExpectMessage(kStop, "Old Password is not valid!"));
  ASSERT_NO_FATAL_FAILURE(AnswerOk());
  EXPECT_TRUE(Shows(kOldPasswordField)) << "the dialog closed after a wrong old password";
  EXPECT_EQ(testing_support::ReadFile(keyFile), keyBefore);

  ASSERT_NO_FATAL_FAILURE(TypeInto(kOldPasswordField, kPassword));
  ASSERT_NO_FATAL_FAILURE(TapKey("Done"));
  ASSERT_NO_FATAL_FAILURE(ExpectMessage(kInformation, "Password is changed!"));
  ASSERT_NO_FATAL_FAILURE(AnswerOk());
  ASSERT_TRUE(WaitUntil([&] { return !Shows(kOldPasswordField); }, 5s)) << "the dialog stayed after the change";
  EXPECT_NE(testing_support::ReadFile(keyFile), keyBefore);

  ASSERT_NO_FATAL_FAILURE(MountSelectedWithPassword(kPassword));
  ASSERT_NO_FATAL_FAILURE(ExpectMessage(kStop, "Password is invalid! Please re-enter!"));
  ASSERT_NO_FATAL_FAILURE(AnswerOk());
  EXPECT_TRUE(ListedAsDismounted("Vault"));

  ASSERT_NO_FATAL_FAILURE(MountSelectedWithPassword(kNewPassword));
  ASSERT_TRUE(WaitUntil([&] { return ListedAsMounted("Vault"); }, 20s));
  ExpectFiles(Folder("Vault"), files);
}

TEST_P(CardOperationsE2ETest, DeleteAnsweredNoKeepsTheCardAndAnsweredYesDismountsItAndRemovesItsFiles) {
  ASSERT_NO_FATAL_FAILURE(CreateCard("Photos", kPassword));
  ASSERT_NO_FATAL_FAILURE(CreateCard("Music"));
  const Files files = SampleFiles();
  ASSERT_NO_FATAL_FAILURE(FillCard("Photos", kPassword, files));
  const fs::path cardFile = CardFile("Photos");
  ASSERT_EQ(Ctl({"mount", "Photos", "--password-stdin"}, std::string(kPassword) + "\n").exitCode, 0);
  ASSERT_NO_FATAL_FAILURE(StartOnScreen());
  ASSERT_NO_FATAL_FAILURE(SelectRow("Photos"));

  ASSERT_NO_FATAL_FAILURE(ToolsCardOperation(kDeleteCommand));
  ASSERT_NO_FATAL_FAILURE(ExpectMessage(kYesNo, "Are you sure you want to delete this card?"));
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
  EXPECT_FALSE(platform::storage::fuse::IsFuseMountPoint(Folder("Photos")));
  EXPECT_FALSE(HasActiveKey("Photos"));
  EXPECT_FALSE(fs::exists(cardFile));
  EXPECT_FALSE(fs::exists(KeyFileOf(cardFile)));
  const auto listed = Listed();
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
  EXPECT_EQ(Control(kCardNameField).value()["text"], "Photos");
  ASSERT_NO_FATAL_FAILURE(TypeInto(kCardNameField, "Pictures"));
  ASSERT_NO_FATAL_FAILURE(TapKey("Done"));
  ASSERT_TRUE(WaitUntil([&] { return !Shows(kCardNameField); }, 5s)) << "the dialog stayed";
  EXPECT_TRUE(Row("Pictures")) << "the row does not show the new name";
  EXPECT_FALSE(Row("Photos"));
  const auto listed = Listed();
  ASSERT_EQ(listed.count("Pictures"), 1u);
  EXPECT_EQ(listed.count("Photos"), 0u);
  EXPECT_EQ(CardFile("Pictures"), cardFile) << "the card file moved";

  ASSERT_NO_FATAL_FAILURE(PopupCommand("Pictures", kPopupMount));
  ASSERT_TRUE(WaitUntil([&] { return ListedAsMounted("Pictures"); }, 20s));
  EXPECT_TRUE(platform::storage::fuse::IsFuseMountPoint(Folder("Pictures")));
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
    ASSERT_NO_FATAL_FAILURE(TypeInto(kCardNameField, refused.typed));
    ASSERT_NO_FATAL_FAILURE(TapKey("Done"));
    ASSERT_NO_FATAL_FAILURE(ExpectMessage(kStop, refused.message));
    ASSERT_NO_FATAL_FAILURE(AnswerOk());
    EXPECT_TRUE(Shows(kCardNameField)) << "the dialog closed on a refused name";
  }
  ASSERT_NO_FATAL_FAILURE(TapKey("Cancel"));
  ASSERT_TRUE(WaitUntil([&] { return !Shows(kCardNameField); }, 5s));
  EXPECT_EQ(CardNames(), (std::vector<std::string>{"Photos", "Music"}));
  const auto listed = Listed();
  EXPECT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed.count("Photos"), 1u);
}

TEST_P(CardOperationsE2ETest, PropertiesNewTimeoutReachesTheCardFileHeader) {
  ASSERT_EQ(Ctl({"create", "Photos", "--size", "4", "--timeout", "10"}).exitCode, 0);
  const fs::path cardFile = CardFile("Photos");
  ASSERT_EQ(HeaderTimeout(cardFile), 10u * 60000);
  ASSERT_NO_FATAL_FAILURE(StartOnScreen());
  ASSERT_NO_FATAL_FAILURE(SelectRow("Photos"));
  ASSERT_NO_FATAL_FAILURE(ToolsCardOperation(kPropertiesCommand));
  ASSERT_TRUE(WaitUntil([&] { return Shows(kTimeoutList); }, 5s)) << "no properties dialog";
  const json list = *Control(kTimeoutList);
  ASSERT_EQ(list["items"], (json{"5 mins", "10 mins", "15 mins", "30 mins", "1 hour", "2 hours", "3 hours"}));
  EXPECT_EQ(list["selection"], 1) << "the card's own time-out is not chosen";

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
  ASSERT_TRUE(WaitUntil([&] { return entry().has_value(); }, 5s)) << "the list did not open";
  ASSERT_NO_FATAL_FAILURE(TapAt((*entry())["rect"]));
  ASSERT_TRUE(WaitUntil([&] { return Control(kTimeoutList).value()["selection"] == 3; }, 5s));
  ASSERT_NO_FATAL_FAILURE(TapKey("Done"));
  ASSERT_TRUE(WaitUntil([&] { return !Shows(kTimeoutList); }, 5s)) << "the dialog stayed";
  EXPECT_EQ(HeaderTimeout(cardFile), 30u * 60000);
  EXPECT_EQ(HeaderSize(cardFile), 4 * kMiB) << "the rest of the header changed";
  EXPECT_TRUE(Row("Photos"));
}

TEST_P(CardOperationsE2ETest, ResizeAsksFirstThenGrowsTheHeaderAndRowAndTheNextMountExtendsTheCard) {
  ASSERT_NO_FATAL_FAILURE(CreateCard("Docs"));
  const Files files = SampleFiles();
  ASSERT_NO_FATAL_FAILURE(FillCard("Docs", "", files));
  const fs::path cardFile = CardFile("Docs");
  ASSERT_EQ(fs::file_size(cardFile), 4 * kMiB + kCardFileOverhead);
  ASSERT_NO_FATAL_FAILURE(StartOnScreen());
  ASSERT_NO_FATAL_FAILURE(SelectRow("Docs"));

  // No menu offers Resize: its command reaches the main window from elsewhere, as any program
  // may post it.
  std::optional<std::string> mainWindow;
  for (const auto& window : Tree()) {
    if (window["text"] == "Velnor" && window["visible"] == true) mainWindow = window["handle"].get<std::string>();
  }
  ASSERT_TRUE(mainWindow) << "no main window";
  ASSERT_EQ(Ui({"post", *mainWindow, std::to_string(kWmCommand), std::to_string(kResizeCommand)}).exitCode, 0);
  ASSERT_TRUE(WaitUntil([&] { return Shows(kResizeSizeField); }, 5s)) << "no resize dialog";
  // The field's suggestion is selected: typing replaces it.
  ASSERT_EQ(Ui({"text", "8"}).exitCode, 0);
  ASSERT_EQ(Control(kResizeSizeField).value()["text"], "8");
  ASSERT_NO_FATAL_FAILURE(TapAt(Control(kResizeButton).value()["rect"]));
  ASSERT_NO_FATAL_FAILURE(ExpectMessage(kYesNo, "Are you sure you want to resize this card?"));
  ASSERT_NO_FATAL_FAILURE(AnswerNo());
  EXPECT_TRUE(Shows(kResizeSizeField)) << "the dialog closed on No";
  EXPECT_EQ(HeaderSize(cardFile), 4 * kMiB);

  ASSERT_NO_FATAL_FAILURE(TapAt(Control(kResizeButton).value()["rect"]));
  ASSERT_NO_FATAL_FAILURE(ExpectMessage(kYesNo, "Are you sure you want to resize this card?"));
  ASSERT_NO_FATAL_FAILURE(AnswerYes());
  ASSERT_TRUE(WaitUntil([&] { return !Shows(kResizeSizeField); }, 5s)) << "the dialog stayed";
  EXPECT_EQ(HeaderSize(cardFile), 8 * kMiB);
  EXPECT_EQ(Row("Docs").value()["texts"][1], "8.0 MB");

  ASSERT_NO_FATAL_FAILURE(ToolsCardOperation(kMountCommand));
  ASSERT_TRUE(WaitUntil([&] { return ListedAsMounted("Docs"); }, 20s));
  EXPECT_EQ(fs::file_size(cardFile), 8 * kMiB + kCardFileOverhead);
  ExpectFiles(Folder("Docs"), files);
}

TEST_P(CardOperationsE2ETest, AddExistingCardAddsACopiedCardThatMountsWithItsPasswordAndShowsItsFiles) {
  ASSERT_NO_FATAL_FAILURE(CreateCard("Travel", kPassword));
  const Files files = SampleFiles();
  ASSERT_NO_FATAL_FAILURE(FillCard("Travel", kPassword, files));
  const fs::path original = CardFile("Travel");
  const fs::path backup = temp.root() / "Backup";
  fs::create_directory(backup);
  fs::copy_file(original, backup / "Travel.nbl");
  fs::copy_file(KeyFileOf(original), backup / "Travel.sys");
  // The copy's name is free once the card it was copied from is gone.
  ASSERT_EQ(Ctl({"delete", "Travel", "--yes"}).exitCode, 0);
  ASSERT_NO_FATAL_FAILURE(StartOnScreen());
  ASSERT_TRUE(CardNames().empty());

  ASSERT_NO_FATAL_FAILURE(TapKey("Tools"));
  ASSERT_NO_FATAL_FAILURE(TapMenuCommand(kAddExistingCardCommand));
  ASSERT_NO_FATAL_FAILURE(PickInBackup("Travel.nbl"));
  ASSERT_NO_FATAL_FAILURE(TapKey("Add"));
  ASSERT_TRUE(WaitUntil([&] { return Row("Travel").has_value(); }, 5s)) << "no new row";
  EXPECT_EQ(Row("Travel").value()["texts"][1], "4.0 MB");
  EXPECT_EQ(Listed()["Travel"].second, "\\Backup\\Travel.nbl");

  ASSERT_NO_FATAL_FAILURE(SelectRow("Travel"));
  ASSERT_NO_FATAL_FAILURE(MountSelectedWithPassword(kPassword));
  ASSERT_TRUE(WaitUntil([&] { return ListedAsMounted("Travel"); }, 20s));
  ExpectFiles(Folder("Travel"), files);
}

TEST_P(CardOperationsE2ETest, AddExistingCardRefusesATextFileNamedAsACardFile) {
  ASSERT_NO_FATAL_FAILURE(CreateCard("Photos"));
  const fs::path backup = temp.root() / "Backup";
  fs::create_directory(backup);
  // Shorter than a card file's header, and long enough to hold words no header has.
  ASSERT_TRUE(testing_support::WriteWithCalls(backup / "shopping.nbl", "milk, eggs, bread\n"));
  ASSERT_TRUE(testing_support::WriteWithCalls(backup / "letter.nbl",
                                              std::string(40, 'x').append("Dear Anna,\n").append(2000, 'y')));
  ASSERT_NO_FATAL_FAILURE(StartOnScreen());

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

std::string ScreenName(const ::testing::TestParamInfo<const char*>& screen) { return screen.param; }

INSTANTIATE_TEST_SUITE_P(Screens, CardOperationsE2ETest, ::testing::Values("240x320", "480x640"), ScreenName);

}  // namespace
