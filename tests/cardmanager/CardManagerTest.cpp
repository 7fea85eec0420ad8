// The card manager end to end: the real program on a fresh device with real cards, on the
// headless display, driven through the automation channel with uictl as a user would drive it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <thread>

#include "platform/storage/fuse/MountPoint.h"
#include "skin/PngDecoder.h"
#include "tests/cardmanager/CardManagerFixture.h"
#include "tests/uiwindow/AutomationTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using cardmanager_test::CentreOf;
using dismount_test::WaitUntil;
using nlohmann::json;
using testing_support::FindInTree;

// A screenshot read back: rows bottom-up, three bytes a pixel.
class Picture {
 public:
  // Reads the whole file into memory and decodes it as PNG into bitmap_. Loaded then tells whether
  // decoding filled the bitmap.
  explicit Picture(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    CMemStream stream(bytes.data(), bytes.size());
    DecodePng(bitmap_, stream);
  }
  bool Loaded() const { return !bitmap_.IsEmpty(); }
  // The share of the rectangle's pixels (screen coordinates) that differ from the other's.
  double ShareDiffering(const Picture& other, const json& rect) const {
    // A picture that did not load, or whose size differs from the other's, counts as entirely
    // different (1).
    if (!Loaded() || bitmap_.width() != other.bitmap_.width() || bitmap_.height() != other.bitmap_.height()) return 1;
    int differing = 0;
    int all = 0;
    // The right and bottom edges are exclusive. For example, [0, 0, 10, 10] covers 100 pixels.
    for (int y = rect[1].get<int>(); y < rect[3].get<int>(); ++y) {
      for (int x = rect[0].get<int>(); x < rect[2].get<int>(); ++x, ++all) {
        // Only the three colour bytes of each pixel are compared.
        differing += std::memcmp(Pixel(x, y), other.Pixel(x, y), 3) != 0 ? 1 : 0;
      }
    }
    // An empty rectangle gives 0 rather than dividing by zero.
    return all > 0 ? static_cast<double>(differing) / all : 0;
  }

 private:
  const std::uint8_t* Pixel(int x, int y) const {
    // Rows are stored bottom-up, so screen y is flipped. At a height of 320, y = 0 is row 319.
    const auto row = static_cast<std::size_t>(bitmap_.height() - 1 - y);
    // The code treats the stride as pixels per row: (row × stride + x) is multiplied by 3 bytes
    // per pixel.
    return bitmap_.bits() + (row * static_cast<std::size_t>(bitmap_.stride()) + static_cast<std::size_t>(x)) * 3;
  }

  CSkinBitmap bitmap_;
};

class CardManagerTest : public cardmanager_test::CardManagerFixture {
 protected:
  // The Card Operations submenu as the Tools menu shows it for the selected card.
  std::map<std::string, bool> CardOperationsEnabled() {
    // Opens Tools and then the submenu. Items that are not shown stay out of the map, so callers
    // reading them with operator[] get false.
    TapKey("Tools");
    TapItem("Card Operations");
    std::map<std::string, bool> enabled;
    for (const char* item : {"Mount", "Dismount", "Delete", "Explore", "Change Password...", "Properties..."}) {
      const auto found = MenuItem(item);
      if (found) enabled[item] = (*found)["enabled"];
    }
    // Two Escapes close the submenu and then the Tools menu. Their results are not checked.
    Ui({"key", "Escape"});
    Ui({"key", "Escape"});
    return enabled;
  }
  void TapHeader(int column) {
    const auto list = CardList();
    // The column header is a child of the list, found by its class.
    const auto header = FindInTree((*list)["children"], [](const json& w) { return w["class"] == "SysHeader32"; });
    ASSERT_TRUE(header);
    // x is the header's left edge, plus the widths of the earlier columns, plus half of this
    // column's width. Example: with left 0 and column 0 being 100 wide, x = 50.
    int left = (*header)["rect"][0];
    for (int i = 0; i < column; ++i) left += (*list)["columns"][i]["width"].get<int>();
    const int x = left + (*list)["columns"][column]["width"].get<int>() / 2;
    const int y = ((*header)["rect"][1].get<int>() + (*header)["rect"][3].get<int>()) / 2;
    ASSERT_EQ(Ui({"tap", std::to_string(x), std::to_string(y)}).exitCode, 0);
  }

  Picture Screenshot(const std::string& name) {
    const fs::path file = temp.folder() / (name + ".png");
    // EXPECT rather than ASSERT, so a failed shot still returns a Picture. The caller's Loaded
    // check or comparison then reports the problem.
    EXPECT_EQ(Ui({"shot", file.string()}).exitCode, 0) << name;
    return Picture(file);
  }
  // Turns the screen and back with the dialog open: after each turn the dialog is still in
  // front and active, and the picture shows it rather than the main window behind.
  void TurnTwiceWithDialogInFront(const std::string& what, const json& dialog, const Picture& uprightMain,
                                  const Picture& turnedMain) {
    // Turn 1 leaves the screen turned and turn 2 brings it back upright. Each shot is compared
    // with the main window alone in the same orientation. More than 30% of the dialog's rectangle
    // differing shows the dialog is drawn over the window.
    for (int turn = 1; turn <= 2; ++turn) {
      SCOPED_TRACE(what + ", turn " + std::to_string(turn));
      ASSERT_EQ(Ui({"rotate"}).exitCode, 0);
      const auto front = FrontDialog();
      ASSERT_TRUE(front);
      EXPECT_EQ((*front)["handle"], dialog["handle"]);
      EXPECT_EQ((*front)["active"], true);
      const Picture shot = Screenshot(what + "-" + std::to_string(turn));
      EXPECT_GT(shot.ShareDiffering(turn == 1 ? turnedMain : uprightMain, (*front)["rect"]), 0.3);
    }
  }
};

TEST_F(CardManagerTest, WithNoCardTheToolsMenuGraysCardOperationsAndKeepsTheRest) {
  Start();
  const auto list = CardList();
  ASSERT_TRUE(list);
  // A full page of blank rows.
  EXPECT_EQ((*list)["rows"].size(), (*list)["countPerPage"].get<std::size_t>());
  TapKey("Tools");
  // The Tools menu opens asynchronously.
  ASSERT_TRUE(WaitUntil([&] { return MenuItem("Card Operations").has_value(); }, 5s));
  EXPECT_EQ(MenuItem("Card Operations").value()["enabled"], false);
  for (const char* item : {"New Card", "Add Existing Card", "Options", "About"}) {
    EXPECT_EQ(MenuItem(item).value()["enabled"], true) << item;
  }
}

TEST_F(CardManagerTest, MountAndDismountFromTheToolsMenuFollowTheCardsState) {
  CreateCard("Photos");
  Start();
  ASSERT_TRUE(Row("Photos"));
  // With a single card, row 1 is one of the blank filler rows.
  const auto blank = CardList().value()["rows"][1];
  TapAt(blank["rect"]);  // a blank row is never selected
  SelectRow("Photos");
  // Tapping a blank row after a selection must leave the card selected.
  TapAt(blank["rect"]);
  EXPECT_EQ(Row("Photos").value()["selected"], true);

  auto enabled = CardOperationsEnabled();
  EXPECT_TRUE(enabled["Mount"]);
  EXPECT_FALSE(enabled["Dismount"]);
  EXPECT_FALSE(enabled["Change Password..."]);  // the card has no password
  EXPECT_TRUE(enabled["Delete"]);
  EXPECT_TRUE(enabled["Explore"]);

  TapKey("Tools");
  TapItem("Card Operations");
  TapItem("Mount");
  // Mounting is given up to 20 seconds.
  ASSERT_TRUE(WaitUntil([&] { return ListedAsMounted("Photos"); }, 20s));
  // The card's folder must really be a FUSE mount point, not just listed as mounted.
  EXPECT_TRUE(platform::storage::fuse::IsFuseMountPoint(Folder("Photos")));
  enabled = CardOperationsEnabled();
  EXPECT_FALSE(enabled["Mount"]);
  EXPECT_TRUE(enabled["Dismount"]);

  TapKey("Tools");
  TapItem("Card Operations");
  TapItem("Dismount");
  ASSERT_TRUE(WaitUntil([&] { return ListedAsDismounted("Photos"); }, 20s));
  // After the dismount, the card's folder is gone.
  EXPECT_FALSE(fs::exists(Folder("Photos")));
}

TEST_F(CardManagerTest, APasswordCardAsksForItsPasswordAndRefusesAWrongOne) {
  CreateCard("Vault", "opensesame");
  Start();
  // Holding the row opens its tap-and-hold menu. That menu's last item reads "Properties.." with
  // two dots, and the waits match that text exactly.
  HoldAt(Row("Vault").value()["rect"]);
  ASSERT_TRUE(WaitUntil([&] { return MenuItem("Properties..").has_value(); }, 5s));
  // A dismounted card's menu has no Explore and no Dismount.
  EXPECT_EQ(MenuTexts(), (std::vector<std::string>{"Mount", "Delete", "Change Password...", "Properties.."}));
  TapItem("Mount");

  // Finds the visible control with id 13380, the password field that Mount opens for this card.
  const auto field = [&] { return Window([](const json& w) { return w["id"] == 13380 && w["visible"] == true; }); };
  ASSERT_TRUE(WaitUntil([&] { return field().has_value(); }, 5s));
  // The "text" command types into the control that has the focus.
  ASSERT_EQ(Ui({"text", "wrong"}).exitCode, 0);
  TapKey("Done");
  ASSERT_TRUE(WaitUntil([&] { return MessageBox().has_value(); }, 10s));
  EXPECT_TRUE(ListedAsDismounted("Vault"));
  // The box's one button, "OK", sits in its lower part.
  const json box = (*MessageBox())["rect"];
  // Example: a box [2, 100, 238, 200] is tapped at (120, 180), 20 pixels above its bottom edge.
  ASSERT_EQ(Ui({"tap", std::to_string((box[0].get<int>() + box[2].get<int>()) / 2),
                std::to_string(box[3].get<int>() - 20)})
                .exitCode,
            0);
  ASSERT_TRUE(WaitUntil([&] { return !MessageBox().has_value(); }, 5s));

  HoldAt(Row("Vault").value()["rect"]);
  TapItem("Mount");
  ASSERT_TRUE(WaitUntil([&] { return field().has_value(); }, 5s));
  ASSERT_EQ(Ui({"text", "opensesame"}).exitCode, 0);
  TapKey("Done");
  ASSERT_TRUE(WaitUntil([&] { return ListedAsMounted("Vault"); }, 20s));
  HoldAt(Row("Vault").value()["rect"]);
  ASSERT_TRUE(WaitUntil([&] { return MenuItem("Properties..").has_value(); }, 5s));
  EXPECT_EQ(MenuTexts(),
            (std::vector<std::string>{"Dismount", "Delete", "Explore", "Change Password...", "Properties.."}));
}

TEST_F(CardManagerTest, ADismountElsewhereReachesTheOpenWindow) {
  CreateCard("Music");
  // The card is mounted by velnorctl before the program starts, so the window first shows it
  // mounted.
  ASSERT_EQ(Ctl({"mount", "Music"}).exitCode, 0);
  Start();
  HoldAt(Row("Music").value()["rect"]);
  ASSERT_TRUE(WaitUntil([&] { return MenuItem("Dismount").has_value(); }, 5s));
  // Closes the menu, so the later hold opens a fresh one built from the card's new state.
  Ui({"key", "Escape"});
  // The dismount happens outside the program, through the fixture.
  ASSERT_EQ(Dismount("Music").exitCode, 0);
  ASSERT_TRUE(WaitUntil([&] { return ListedAsDismounted("Music"); }, 10s));
  HoldAt(Row("Music").value()["rect"]);
  // The menu offers Mount only if the row learned of the outside dismount.
  EXPECT_TRUE(WaitUntil([&] { return MenuItem("Mount").has_value(); }, 5s)) << "the row still shows the card mounted";
}

TEST_F(CardManagerTest, MountedCardsComeFirstAndTwoTapsOnCardSortUpThenDown) {
  // Created out of alphabetical order, so any sort shows up as a change.
  for (const char* name : {"Beta", "Alpha", "Gamma"}) CreateCard(name);
  ASSERT_EQ(Ctl({"mount", "Gamma"}).exitCode, 0);
  Start();
  ASSERT_FALSE(CardNames().empty());
  // The mounted card is listed ahead of the dismounted ones.
  EXPECT_EQ(CardNames().front(), "Gamma");
  const auto names = CardNames();
  // Compared as a set, because the order of the other cards is not what this step checks.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"Alpha", "Beta", "Gamma"}));

  // The first tap on column 0 sorts by name ascending and the second descending. The mounted card
  // no longer leads.
  TapHeader(0);
  ASSERT_TRUE(WaitUntil([&] { return CardNames() == std::vector<std::string>{"Alpha", "Beta", "Gamma"}; }, 5s));
  TapHeader(0);
  ASSERT_TRUE(WaitUntil([&] { return CardNames() == std::vector<std::string>{"Gamma", "Beta", "Alpha"}; }, 5s));
  // The blank rows stay below the cards.
  EXPECT_EQ(CardList().value()["rows"][3]["texts"][0], "blank");
}

TEST_F(CardManagerTest, ComingBackToTheWindowShowsWhatWasWrittenIntoAMountedCard) {
  CreateCard("Notes");
  ASSERT_EQ(Ctl({"mount", "Notes"}).exitCode, 0);
  Start();
  // Column 2's text is read before the write. It ends in a unit such as KB or MB.
  const std::string before = Row("Notes").value()["texts"][2];
  // Writes 1 MiB (1 << 20 = 1,048,576 bytes) into the mounted card through its folder.
  ASSERT_TRUE(dismount_test::WriteWithCalls(Folder("Notes") / "big.bin", std::string(1 << 20, 'x')));
  // Opening the About box and closing it again makes the window the active one once more.
  TapKey("Tools");
  TapItem("About");
  ASSERT_TRUE(WaitUntil([&] { return Key("Done").has_value(); }, 5s));
  TapKey("Done");
  // Once the window is active again, the row must show a new value within 5 seconds.
  ASSERT_TRUE(WaitUntil([&] { return Row("Notes").value()["texts"][2] != before; }, 5s)) << before;
  EXPECT_EQ(Row("Notes").value()["texts"][2].get<std::string>().back(), 'B');  // "... MB" or "... KB"
}

TEST_F(CardManagerTest, TurningTheScreenMovesTheListToTheLandscapePlace) {
  Start("240x320", {"--any", "words"});  // the command line changes nothing
  const json portrait = CardList().value()["rect"];
  ASSERT_EQ(Ui({"rotate"}).exitCode, 0);
  json landscape;
  ASSERT_TRUE(WaitUntil(
      [&] {
        // The lambda also keeps the last rectangle read, so the checks below use it.
        landscape = CardList().value()["rect"];
        return landscape != portrait;
      },
      5s));
  // The list's bottom is 187 below the window's top, which sits under the 26-pixel task bar.
  EXPECT_EQ(landscape[3].get<int>(), 26 + 187);
  // The turned list reaches past x = 300, wider than the 240 pixels of the upright screen.
  EXPECT_GT(landscape[2].get<int>(), 300);
  EXPECT_EQ(portrait[3].get<int>(), 26 + 267);

  ASSERT_EQ(Ui({"rotate"}).exitCode, 0);
  // Turning back must restore exactly the upright rectangle.
  EXPECT_TRUE(WaitUntil([&] { return CardList().value()["rect"] == portrait; }, 5s));
}

TEST_F(CardManagerTest, AfterTwoSortsTheToolsMenuMountsTheCardThatWasSelected) {
  for (const char* name : {"B", "A", "C"}) CreateCard(name);
  Start();
  SelectRow("A");
  TapHeader(0);
  ASSERT_TRUE(WaitUntil([&] { return CardNames() == std::vector<std::string>{"A", "B", "C"}; }, 5s));
  TapHeader(0);
  ASSERT_TRUE(WaitUntil([&] { return CardNames() == std::vector<std::string>{"C", "B", "A"}; }, 5s));
  // Across both sorts the selection follows card A, and only A is selected.
  for (const char* name : {"A", "B", "C"}) EXPECT_EQ(Row(name).value()["selected"], std::string(name) == "A") << name;

  TapKey("Tools");
  TapItem("Card Operations");
  // Mount from the Tools menu must act on A, the selected card.
  TapItem("Mount");
  ASSERT_TRUE(WaitUntil([&] { return ListedAsMounted("A"); }, 20s));
  EXPECT_TRUE(ListedAsDismounted("B"));
  EXPECT_TRUE(ListedAsDismounted("C"));
  EXPECT_TRUE(WaitUntil([&] { return Row("A").value()["selected"] == true; }, 5s));
}

TEST_F(CardManagerTest, AnOpenDialogStaysInFrontAndAnswersThroughTwoTurnsOfTheScreen) {
  CreateCard("Vault", "opensesame");
  Start();
  // Read while no dialog is open, so this is the main window itself.
  const json main = FrontDialog().value();
  // The main window alone, upright and turned, to tell it from a dialog in front of it.
  const Picture uprightMain = Screenshot("main-upright");
  ASSERT_EQ(Ui({"rotate"}).exitCode, 0);
  const Picture turnedMain = Screenshot("main-turned");
  ASSERT_EQ(Ui({"rotate"}).exitCode, 0);
  ASSERT_TRUE(uprightMain.Loaded() && turnedMain.Loaded());
  // The main window is back in front when the topmost framework window is it again and it is
  // active.
  const auto mainInFront = [&] {
    const auto front = FrontDialog();
    return front && (*front)["handle"] == main["handle"] && (*front)["active"] == true;
  };

  TapKey("Tools");
  TapItem("About");
  ASSERT_TRUE(WaitUntil([&] { return Key("Done").has_value(); }, 5s));
  // First the About box is turned twice.
  TurnTwiceWithDialogInFront("about", FrontDialog().value(), uprightMain, turnedMain);
  TapKey("Done");
  ASSERT_TRUE(WaitUntil(mainInFront, 5s)) << "the About box did not close";

  HoldAt(Row("Vault").value()["rect"]);
  TapItem("Mount");
  const auto field = [&] { return Window([](const json& w) { return w["id"] == 13380 && w["visible"] == true; }); };
  ASSERT_TRUE(WaitUntil([&] { return field().has_value(); }, 5s));
  // Then the password dialog.
  TurnTwiceWithDialogInFront("password", FrontDialog().value(), uprightMain, turnedMain);
  EXPECT_EQ(field().value()["focus"], true);  // typing still reaches the field
  ASSERT_EQ(Ui({"text", "wrong"}).exitCode, 0);
  TapKey("Done");

  ASSERT_TRUE(WaitUntil([&] { return MessageBox().has_value(); }, 10s));
  // Then the message box reporting the wrong password.
  TurnTwiceWithDialogInFront("message", FrontDialog().value(), uprightMain, turnedMain);
  // Its one button, "OK", sits in its lower part.
  const json box = (*MessageBox())["rect"];
  const std::string x = std::to_string((box[0].get<int>() + box[2].get<int>()) / 2);
  // The OK button is tapped 20 pixels above the box's bottom edge, at its horizontal centre.
  ASSERT_EQ(Ui({"tap", x, std::to_string(box[3].get<int>() - 20)}).exitCode, 0);
  ASSERT_TRUE(WaitUntil([&] { return !MessageBox().has_value(); }, 5s)) << "the message box did not close";
  EXPECT_TRUE(WaitUntil(mainInFront, 5s));
  // The wrong password left the card dismounted.
  EXPECT_TRUE(ListedAsDismounted("Vault"));
}

TEST_F(CardManagerTest, OpenMenusStayAboveTheMenuBarUprightAndTurned) {
  CreateCard("Photos");
  // Runs once upright and once turned, each time with a program of its own.
  for (const std::string screen : {"240x320", "320x240"}) {
    SCOPED_TRACE(screen);
    Start(screen);
    SelectRow("Photos");
    TapKey("Tools");
    TapItem("Card Operations");
    ASSERT_TRUE(WaitUntil([&] { return MenuItem("Mount").has_value(); }, 5s));
    // The menu bar window is found by its class, "menu_worker".
    const auto bar = Window([](const json& w) { return w["class"] == "menu_worker" && w["visible"] == true; });
    ASSERT_TRUE(bar);
    std::vector<json> menus;
    for (const json& window : Tree()) {
      if (window["class"] == "MenuPopup" && window["visible"] == true) menus.push_back(window);
    }
    ASSERT_EQ(menus.size(), 2u);  // the Tools menu and its Card Operations submenu
    for (const json& menu : menus) {
      // Each open menu must end at or above the bar's top edge and must not start above the
      // screen.
      EXPECT_LE(menu["rect"][3].get<int>(), (*bar)["rect"][1].get<int>()) << menu["rect"];
      EXPECT_GE(menu["rect"][1].get<int>(), 0);
    }
    // Ends this program before the next Start, and before the fixture tears down.
    manager_.reset();
  }
}

TEST_F(CardManagerTest, AHeadlessProgramAnswersAutomationWithoutBeingAskedTo) {
  Start("240x320", {}, false);  // Start waits for the Tools key through uictl
  const auto status = Ui({"status"});
  ASSERT_EQ(status.exitCode, 0);
  // Status reports the headless display the program was started on.
  EXPECT_EQ(json::parse(status.out)["display"], "headless");
}

TEST_F(CardManagerTest, AboutOpensOverTheWindowAndExitEndsTheProgram) {
  Start();
  TapKey("Tools");
  TapItem("About");
  ASSERT_TRUE(WaitUntil([&] { return Key("Done").has_value(); }, 5s));
  TapKey("Done");
  ASSERT_TRUE(WaitUntil([&] { return Key("Exit").has_value(); }, 5s));
  const auto [x, y] = CentreOf((*Key("Exit"))["rect"]);
  // The answer is not checked, because the program may end before uictl hears back.
  Ui({"tap", std::to_string(x), std::to_string(y)});  // the program may end before it answers
  // The program must exit with status 0 within 5 seconds.
  EXPECT_EQ(manager_->Wait(5s), 0);
}

}  // namespace
