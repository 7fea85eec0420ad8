// What the end-to-end tests of the card manager's card operations share: the commands and
// controls they reach, sample files for a card, a card file's header as any program reads it,
// and a fixture over the card manager's that reads `velnorctl list`, reaches menus, fields and
// the folder tree as a user does, and compares the program's message box, pixel for pixel, with
// the box the skin tests' message box probe shows for the expected text and type.
#pragma once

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

#include "tests/cardmanager/CardManagerFixture.h"
#include "tests/support/Picture.h"

namespace cardmanager_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using dismount_test::WaitUntil;
using nlohmann::json;

// Commands of Tools and its Card Operations submenu.
inline constexpr unsigned kMountCommand = 32815;
inline constexpr unsigned kAddExistingCardCommand = 32778;
inline constexpr unsigned kChangePasswordCommand = 32817;
inline constexpr unsigned kDeleteCommand = 32819;
inline constexpr unsigned kPropertiesCommand = 32820;
inline constexpr unsigned kResizeCommand = 32821;
inline constexpr unsigned kWmCommand = 0x0111;
// The tap-and-hold menu's commands.
inline constexpr unsigned kPopupMount = 3000;
inline constexpr unsigned kPopupDelete = 3004;
inline constexpr unsigned kPopupProperties = 3005;

// Controls of the dialogs.
inline constexpr int kEnterPasswordField = 13380;
inline constexpr int kOldPasswordField = 838;
inline constexpr int kNewPasswordField = 839;
inline constexpr int kRetypePasswordField = 840;
inline constexpr int kCardNameField = 839;
inline constexpr int kTimeoutList = 840;
inline constexpr int kResizeSizeField = 1000;
inline constexpr int kResizeButton = 1002;
inline constexpr int kCardFileTree = 1003;

// Message box types: buttons in the low four bits, the icon above them.
inline constexpr std::uint32_t kYesNo = 0x04;
inline constexpr std::uint32_t kStop = 0x10;
inline constexpr std::uint32_t kInformation = 0x40;

inline constexpr char kPassword[] = "opensesame";
inline constexpr char kNewPassword[] = "N3w#pass";
inline constexpr std::uint32_t kMiB = 1u << 20;
// The card's data area follows the card file's first 1024 bytes.
inline constexpr std::uintmax_t kCardFileOverhead = 1024;

using Files = std::map<std::string, std::string>;

// What a user keeps on a card: a short note, a file of many clusters, one in a folder.
inline Files SampleFiles() {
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

inline void WriteFiles(const fs::path& folder, const Files& files) {
  for (const auto& [name, bytes] : files) {
    fs::create_directories((folder / name).parent_path());
    ASSERT_TRUE(testing_support::WriteWithCalls(folder / name, bytes)) << name;
  }
}

inline void ExpectFiles(const fs::path& folder, const Files& files) {
  for (const auto& [name, bytes] : files) {
    const std::string read = testing_support::ReadFile(folder / name);
    EXPECT_TRUE(read == bytes) << name << ": " << read.size() << " bytes read back of " << bytes.size();
  }
}

inline std::uint32_t WordAt(const std::string& bytes, std::size_t offset) {
  if (bytes.size() < offset + 4) return 0;
  std::uint32_t word = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    word |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
  }
  return word;
}

// A card file's header as any program reads the file: size at byte 0, time-out at byte 12.
inline std::uint32_t HeaderSize(const fs::path& cardFile) { return WordAt(testing_support::ReadFile(cardFile), 0); }
inline std::uint32_t HeaderTimeout(const fs::path& cardFile) { return WordAt(testing_support::ReadFile(cardFile), 12); }

inline fs::path KeyFileOf(const fs::path& cardFile) { return fs::path(cardFile).replace_extension(".sys"); }

inline fs::path MessageBoxProbe() { return fs::read_symlink("/proc/self/exe").parent_path() / "skinui_msgbox_probe"; }

class CardOperationsFixture : public CardManagerFixture {
 protected:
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

}  // namespace cardmanager_test
