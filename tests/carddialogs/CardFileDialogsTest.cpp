// The add-existing-card dialog with its folder tree, and the resize dialog, in a real program
// on the headless display over a device of the test's own, driven through automation as a user
// would: tapping tree items and keys, the arrow keys, typing, answering the message boxes. The
// probe lists each message the dialogs showed, so a test knows which box it is answering.
//
// Pictures of both dialogs are compared loosely with the reference pictures beside this file:
// a pixel counts as different only when a colour channel differs by more than
// kChannelTolerance, and a picture passes while at most kDifferentShare of its pixels differ.
// The task bar (with its clock) is left out. VELNOR_UPDATE_REFERENCE=1 rewrites the references.
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/automation/AutomationClient.h"
#include "platform/files/Device.h"
#include "tests/support/Picture.h"
#include "tests/uiwindow/AutomationTestSupport.h"
#include "tests/uiwindow/UiTestSupport.h"

namespace {

using nlohmann::json;
using platform::AutomationClient;
using testing_support::ChildProgram;
using testing_support::FindInTree;
namespace fs = std::filesystem;

constexpr int kSizeField = 1000;
constexpr int kStepper = 1001;
constexpr int kResizeButton = 1002;
constexpr int kCancelButton = 1003;
constexpr int kTree = 1003;
constexpr int kBoxWidth = 236;         // the message box, per scale unit
constexpr int kBoxButtonHeight = 26;   // the installed skin's button image, per scale unit
constexpr int kTaskBarHeight = 26;
constexpr std::uint32_t kMegabyte = 1048576;

constexpr int kChannelTolerance = 64;
constexpr double kDifferentShare = 0.02;

const std::string kConfirm = "4:Are you sure you want to resize this card?";
const std::string kTooLarge = "64:Size of card must be less than 4GB!";
const std::string kCutsData =
    "65:New size is too small, some data of this card will be corrupted!\n\nDo you realy want to resize this card?";
const std::string kInvalid = "16:Invalid data file!";

struct TreeItem {
  std::string text;
  int level = 0;
  bool hasChildren = false;
  bool operator==(const TreeItem&) const = default;
};

void PrintTo(const TreeItem& item, std::ostream* out) {
  *out << "{" << item.text << " " << item.level << (item.hasChildren ? " +" : "") << "}";
}

// The probe reaches the test's device (its automation channel lives there too), whose root the
// tests fill and empty again.
class CardFileDialogs : public ::testing::Test {
 protected:
  void SetUp() override { EmptyRoot(); }
  void TearDown() override {
    Stop();
    EmptyRoot();
  }
  void EmptyRoot() {
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(root_, ignored)) fs::remove_all(entry.path(), ignored);
  }

  // The card file the resize dialog gets, with its folder, and the bytes in use on it.
  void Start(const std::string& screen, std::uint32_t usedBytes = 0) {
    screen_ = screen;
    scale_ = screen == "480x640" || screen == "640x480" ? 2 : 1;
    MakeFile("Cards/card.nbl", std::string(4096, '\x01'));
    probe_.emplace(testing_support::TestProgram("carddialogs_files_probe"),
                   std::vector<std::string>{"\\Cards\\card.nbl", std::to_string(usedBytes)},
                   std::vector<std::string>{"VELNOR_AUTOMATION=1", "VELNOR_DISPLAY=headless", "SDL_AUDIODRIVER=dummy",
                                            "VELNOR_SCREEN=" + screen});
    client_.emplace(testing_support::ConnectToProgram(probe_->pid()));
    for (int tries = 0; tries < 500 && !Key("Pick"); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(Key("Pick"));
  }
  void Stop() {
    client_.reset();
    probe_.reset();
  }

  void MakeFile(const std::string& relative, const std::string& bytes = "x") {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  void MakeFolder(const std::string& relative) { fs::create_directories(root_ / relative); }

  // ---- the window tree ----
  json Tree() { return client_->Request({{"command", "tree"}}).value("windows", json::array()); }
  void Request(const json& request) { ASSERT_EQ(client_->Request(request)["ok"], true) << request.dump(); }
  void Idle() { Request({{"command", "idle"}}); }
  std::optional<json> Key(const std::string& label) {
    return FindInTree(Tree(), [&](const json& w) { return w["class"] == "MenuBarKey" && w["text"] == label && w["visible"] == true; });
  }
  std::optional<json> Control(const std::string& windowClass, int id) {
    return FindInTree(Tree(), [&](const json& w) { return w["class"] == windowClass && w["id"] == id && w["visible"] == true; });
  }
  std::optional<json> TopLevel(const std::string& caption) {
    for (const json& window : Tree()) {
      if (window["text"] == caption && window["visible"] == true) return window;
    }
    return std::nullopt;
  }
  std::string Line(int id) {
    const auto line = FindInTree(Tree(), [&](const json& w) { return w["class"] == "STATIC" && w["id"] == id; });
    return line ? (*line)["text"].get<std::string>() : "";
  }
  std::string Told() { return Line(100); }
  bool InputPanelShown() {
    const auto panel = FindInTree(Tree(), [](const json& w) { return w["class"] == "SipWndClass"; });
    return panel && (*panel)["visible"] == true;
  }
  std::string Messages() { return Line(101); }

  void TapAt(int x, int y) { Request({{"command", "tap"}, {"x", x}, {"y", y}}); }
  void Tap(const json& rect) {
    TapAt((rect[0].get<int>() + rect[2].get<int>()) / 2, (rect[1].get<int>() + rect[3].get<int>()) / 2);
  }
  void TapKey(const std::string& label) {
    const auto key = Key(label);
    ASSERT_TRUE(key) << label;
    Tap((*key)["rect"]);
  }
  void TapControl(const std::string& windowClass, int id) {
    const auto control = Control(windowClass, id);
    ASSERT_TRUE(control) << windowClass << " " << id;
    Tap((*control)["rect"]);
  }
  void Press(const std::string& name) { Request({{"command", "key"}, {"name", name}}); }
  void Type(const std::string& text) { Request({{"command", "text"}, {"text", text}}); }

  // ---- the message box ----
  // The box: a dialog window without a caption.
  std::optional<json> Box() {
    for (const json& window : Tree()) {
      std::string windowClass = window["class"].get<std::string>();
      std::transform(windowClass.begin(), windowClass.end(), windowClass.begin(), ::tolower);
      if (windowClass.find("dialog") != std::string::npos && window["text"] == "" && window["visible"] == true) {
        return window["rect"];
      }
    }
    return std::nullopt;
  }
  // The box once it has opened to its full width; nothing when none opens.
  std::optional<json> OpenBox() {
    for (int tries = 0; tries < 300; ++tries) {
      Idle();
      if (const auto box = Box(); box && (*box)[2].get<int>() - (*box)[0].get<int>() == kBoxWidth * scale_) return box;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }
  // Taps button `index` of the open box's `count` buttons and waits for the box to go, or for
  // the next message, whose box may open where this one was.
  void Answer(int index, int count) {
    const auto box = OpenBox();
    ASSERT_TRUE(box) << "no message box";
    const std::string shown = Messages();
    const int s = scale_;
    const int left = count == 1 ? 159 * s / 2 : (82 * s - 6 * s) / 2 + index * 83 * s;
    TapAt((*box)[0].get<int>() + left + 77 * s / 2, (*box)[3].get<int>() - 10 * s - kBoxButtonHeight * s / 2);
    bool answered = false;
    for (int tries = 0; tries < 300 && !answered; ++tries) {
      answered = !Box() || Messages() != shown;
      if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(answered) << "the message box stayed";
  }

  // ---- the folder tree ----
  std::vector<TreeItem> TreeItems() {
    std::vector<TreeItem> items;
    const auto tree = Control("SysTreeView32", kTree);
    if (!tree) return items;
    for (const json& item : (*tree)["items"]) {
      items.push_back({item["text"].get<std::string>(), item["level"].get<int>(), item["hasChildren"].get<bool>()});
    }
    return items;
  }
  std::optional<json> TreeEntry(const std::string& text, int level) {
    const auto tree = Control("SysTreeView32", kTree);
    if (!tree) return std::nullopt;
    for (const json& item : (*tree)["items"]) {
      if (item["text"] == text && item["level"] == level) return item;
    }
    return std::nullopt;
  }
  // A second tap on a selected item could count as a double tap, which opens or closes it.
  void Select(const std::string& text, int level) {
    const auto item = TreeEntry(text, level);
    ASSERT_TRUE(item) << text;
    if ((*item)["selected"] == true) return;
    Tap((*item)["rect"]);
    ASSERT_EQ((*TreeEntry(text, level))["selected"], true) << text;
  }
  // Opens each folder on the way ("My Documents/Cards/Photos.nbl") and selects the last name.
  void SelectPath(const std::string& path) {
    int level = 1;
    std::size_t start = 0;
    for (std::size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1, ++level) {
      Select(path.substr(start, slash - start), level);
      Press("Right");
    }
    Select(path.substr(start), level);
  }

  // ---- the resize dialog ----
  std::string FieldText() {
    const auto field = Control("EDIT", kSizeField);
    return field ? (*field)["text"].get<std::string>() : "<none>";
  }
  void ClearField() {
    const auto field = Control("EDIT", kSizeField);
    ASSERT_TRUE(field);
    TapAt((*field)["rect"][2].get<int>() - 3 * scale_, ((*field)["rect"][1].get<int>() + (*field)["rect"][3].get<int>()) / 2);
    for (int i = 0; i < 8; ++i) Press("BackSpace");
    ASSERT_EQ(FieldText(), "");
  }
  void TapArrow(bool up) {
    const auto stepper = Control("msctls_updown32", kStepper);
    ASSERT_TRUE(stepper);
    const json& r = (*stepper)["rect"];
    const int quarter = (r[3].get<int>() - r[1].get<int>()) / 4;
    TapAt((r[0].get<int>() + r[2].get<int>()) / 2, up ? r[1].get<int>() + quarter : r[3].get<int>() - quarter);
  }
  // Types the size, taps Resize and answers Yes to the confirmation.
  void ResizeTo(const std::string& megabytes) {
    ClearField();
    Type(megabytes);
    TapControl("BUTTON", kResizeButton);
    Answer(0, 2);
  }

  // ---- pictures ----
  void CompareWithReference(const std::string& name) {
    const std::string file = name + "-" + screen_ + ".png";
    const fs::path shot = fs::temp_directory_path() / ("velnor-carddialogs-" + std::to_string(::getpid()) + "-" + file);
    Idle();
    Request({{"command", "shot"}, {"path", shot.string()}});
    const fs::path reference = fs::path(VELNOR_CARD_DIALOGS_REFERENCE_DIR) / file;
    if (std::getenv("VELNOR_UPDATE_REFERENCE") != nullptr) {
      fs::create_directories(reference.parent_path());
      fs::copy_file(shot, reference, fs::copy_options::overwrite_existing);
    }
    const auto taken = testing_support::ReadPng(shot);
    const auto expected = testing_support::ReadPng(reference);
    ASSERT_TRUE(taken);
    ASSERT_TRUE(expected) << "no reference picture " << reference;
    // Below the task bar, whose clock moves on.
    EXPECT_LE(testing_support::DifferentShare(*taken, *expected, kTaskBarHeight * scale_, kChannelTolerance),
              kDifferentShare) << "compare " << shot << " with " << reference;
    if (!HasFailure()) fs::remove(shot);
  }

  const fs::path root_ = platform::ThisDevice().root();
  std::string screen_;
  int scale_ = 1;
  std::optional<ChildProgram> probe_;
  std::optional<AutomationClient> client_;
};

// ---- the folder tree -----------------------------------------------------------------------

TEST_F(CardFileDialogs, TreeShowsFoldersAndCardFilesOnlyAndReadsEachFolderAtItsFirstExpansion) {
  for (const char* file : {"My Documents/Cards/Photos.nbl", "My Documents/Cards/alpha.NBL", "My Documents/Cards/beta.nbl",
                           "My Documents/Cards/notes.txt", "My Documents/Cards/x.bl", "My Documents/Cards/y.nb",
                           "My Documents/Texts/readme.txt", "Top.nbl", "other.doc"}) {
    MakeFile(file);
  }
  MakeFolder("My Documents/Empty");
  MakeFolder("Storage/Deep");
  Start("240x320");
  TapKey("Pick");
  // The root is open at once, its sub-folders sorted before its card files. ("Cards" holds the
  // probe's card file for the resize dialog.)
  EXPECT_EQ(TreeItems(), (std::vector<TreeItem>{{"\\", 0, true},
                                                 {"Cards", 1, true},
                                                 {"My Documents", 1, true},
                                                 {"Storage", 1, true},
                                                 {"Top.nbl", 1, false}}));
  // Made after the dialog opened, and listed all the same: nothing below the root was read yet.
  MakeFile("My Documents/Cards/late.nbl");

  SelectPath("My Documents/Cards");
  Press("Right");
  // Files sorted regardless of letter case, fragments of the filter's extension included; a
  // folder with nothing to show has no expand button.
  EXPECT_EQ(TreeItems(), (std::vector<TreeItem>{{"\\", 0, true},
                                                 {"Cards", 1, true},
                                                 {"My Documents", 1, true},
                                                 {"Cards", 2, true},
                                                 {"alpha.NBL", 3, false},
                                                 {"beta.nbl", 3, false},
                                                 {"late.nbl", 3, false},
                                                 {"Photos.nbl", 3, false},
                                                 {"x.bl", 3, false},
                                                 {"y.nb", 3, false},
                                                 {"Empty", 2, false},
                                                 {"Texts", 2, false},
                                                 {"Storage", 1, true},
                                                 {"Top.nbl", 1, false}}));

  // Closed and opened again, a folder is not read again.
  MakeFile("My Documents/Cards/zeta.nbl");
  ASSERT_EQ((*TreeEntry("Cards", 2))["selected"], true);
  Press("Left");
  EXPECT_FALSE(TreeEntry("Photos.nbl", 3));
  Press("Right");
  EXPECT_TRUE(TreeEntry("Photos.nbl", 3));
  EXPECT_FALSE(TreeEntry("zeta.nbl", 3));

  TapKey("Cancel");
  EXPECT_EQ(Told(), "add 2 [] key=0");
  EXPECT_EQ(Messages(), "");
}

TEST_F(CardFileDialogs, AddOnNothingAFolderOrAnotherFileSaysInvalidDataFileAndTheDialogStays) {
  MakeFile("My Documents/Cards/Photos.nbl");
  MakeFile("My Documents/Cards/x.bl");
  Start("240x320");
  TapKey("Pick");
  std::string expected;
  auto addAndExpectRefusal = [&](const std::string& what) {
    SCOPED_TRACE(what);
    TapKey("Add");
    expected += (expected.empty() ? "" : " | ") + kInvalid;
    EXPECT_EQ(Messages(), expected);
    Answer(0, 1);
    EXPECT_TRUE(TopLevel("Velnor"));
    EXPECT_TRUE(Key("Add"));
    EXPECT_EQ(Told(), "ready");
  };
  addAndExpectRefusal("nothing selected");
  Select("My Documents", 1);
  addAndExpectRefusal("a folder");
  Select("\\", 0);
  addAndExpectRefusal("the root");
  SelectPath("My Documents/Cards/x.bl");
  addAndExpectRefusal("a file listed for its extension's fragment");
  // The dialog still works after the refusals.
  Select("Photos.nbl", 3);
  TapKey("Add");
  EXPECT_EQ(Told(), "add 1 [\\My Documents\\Cards\\Photos.nbl] key=0");
}

TEST_F(CardFileDialogs, AddHandsBackTheCardFileAndWhetherItsKeyFileLiesBesideItNamedExactly) {
  struct Case {
    const char* select;  // in the tree
    const char* told;
  };
  for (const char* file : {"My Documents/Cards/Photos.nbl", "My Documents/Cards/Photos.sys",  // the key file beside it
                           "My Documents/Cards/Bare.nbl",                                     // none
                           "My Documents/Cards/Upper.NBL", "My Documents/Cards/Upper.sys",    // capitals in the card's
                           "My Documents/Cards/Upper.SYS",
                           "My Documents/Cards/Mixed.nbl", "My Documents/Cards/Mixed.SYS",    // capitals in the key's
                           "My Documents/Cards/Other.nbl", "My Documents/Other.sys",          // in another folder
                           "Top.nbl", "Top.sys"}) {                                          // in the root
    MakeFile(file);
  }
  const Case cases[] = {
      {"My Documents/Cards/Photos.nbl", "add 1 [\\My Documents\\Cards\\Photos.nbl] key=1"},
      {"My Documents/Cards/Bare.nbl", "add 1 [\\My Documents\\Cards\\Bare.nbl] key=0"},
      {"My Documents/Cards/Upper.NBL", "add 1 [\\My Documents\\Cards\\Upper.NBL] key=0"},
      {"My Documents/Cards/Mixed.nbl", "add 1 [\\My Documents\\Cards\\Mixed.nbl] key=0"},
      {"My Documents/Cards/Other.nbl", "add 1 [\\My Documents\\Cards\\Other.nbl] key=0"},
      {"Top.nbl", "add 1 [\\Top.nbl] key=1"},
  };
  Start("240x320");
  for (const Case& test : cases) {
    SCOPED_TRACE(test.select);
    TapKey("Pick");
    SelectPath(test.select);
    TapKey("Add");
    EXPECT_EQ(Told(), test.told);
    EXPECT_EQ(Messages(), "");
    EXPECT_FALSE(TopLevel("Velnor"));
  }
}

// ---- the resize dialog ---------------------------------------------------------------------

TEST_F(CardFileDialogs, ResizeRefusesFourGigabytesAndMoreAndNoOnTheQuestionChangesNothing) {
  Start("240x320", 50 * kMegabyte);
  TapKey("Size");
  EXPECT_EQ(FieldText(), "1");
  EXPECT_EQ((*Control("EDIT", kSizeField))["focus"], true);
  Type("4096");  // replaces the suggested 1
  EXPECT_EQ(FieldText(), "4096");

  TapControl("BUTTON", kResizeButton);
  EXPECT_EQ(Messages(), kConfirm);
  Answer(1, 2);  // No
  EXPECT_TRUE(TopLevel("Resize"));
  EXPECT_EQ(Messages(), kConfirm);  // nothing was checked
  EXPECT_EQ(Told(), "ready");

  TapControl("BUTTON", kResizeButton);
  Answer(0, 2);  // Yes
  EXPECT_EQ(Messages(), kConfirm + " | " + kConfirm + " | " + kTooLarge);
  Answer(0, 1);
  EXPECT_TRUE(TopLevel("Resize"));
  EXPECT_EQ(FieldText(), "4096");  // the user's text stays

  // 4095 passes the bound; the host's free space decides the rest.
  struct statvfs volume {};
  ASSERT_EQ(::statvfs(root_.c_str(), &volume), 0);
  const std::uint64_t freeBytes = static_cast<std::uint64_t>(volume.f_bfree) * volume.f_frsize;
  ResizeTo("4095");
  if (freeBytes > 4096ull * kMegabyte) {
    EXPECT_EQ(Told(), "resize 1 " + std::to_string(4095ull * kMegabyte));
  } else {
    EXPECT_NE(Messages().find("Not enough memory to resize card."), std::string::npos);
  }
  EXPECT_EQ(Messages().find(kTooLarge + " | " + kConfirm + " | " + kTooLarge), std::string::npos);
}

TEST_F(CardFileDialogs, ResizeAsksBeforeCuttingDataAndCancelThereKeepsTheDialogOpen) {
  Start("240x320", 50 * kMegabyte);
  TapKey("Size");
  // 51 MB is not above 102 % of the 50 MB in use.
  ResizeTo("51");
  EXPECT_EQ(Messages(), kConfirm + " | " + kCutsData);
  Answer(1, 2);  // Cancel
  EXPECT_TRUE(TopLevel("Resize"));
  EXPECT_EQ(Told(), "ready");
  TapControl("BUTTON", kResizeButton);
  Answer(0, 2);  // Yes
  Answer(0, 2);  // OK: cut it
  EXPECT_EQ(Told(), "resize 1 " + std::to_string(51 * kMegabyte));
  EXPECT_FALSE(TopLevel("Resize"));

  // 52 MB is, and is not asked about.
  TapKey("Size");
  ResizeTo("52");
  EXPECT_EQ(Told(), "resize 1 " + std::to_string(52 * kMegabyte));
  EXPECT_EQ(Messages(), kConfirm);
}

TEST_F(CardFileDialogs, ResizeArrowsStopAtTheBoundsAndIgnoreAnEmptyField) {
  Start("240x320");
  TapKey("Size");
  TapArrow(true);
  EXPECT_EQ(FieldText(), "2");
  ClearField();
  Type("4094");
  TapArrow(true);
  EXPECT_EQ(FieldText(), "4095");
  TapArrow(true);
  EXPECT_EQ(FieldText(), "4095");
  ClearField();
  Type("2");
  TapArrow(false);
  EXPECT_EQ(FieldText(), "1");
  TapArrow(false);
  EXPECT_EQ(FieldText(), "1");
  Press("Up");  // the arrow keys in the field step too
  EXPECT_EQ(FieldText(), "2");
  Press("Down");
  EXPECT_EQ(FieldText(), "1");
  ClearField();
  TapArrow(true);
  EXPECT_EQ(FieldText(), "");
  TapArrow(false);
  EXPECT_EQ(FieldText(), "");
  TapControl("BUTTON", kCancelButton);
  EXPECT_EQ(Told(), "resize 2 0");
  EXPECT_EQ(Messages(), "");
}

TEST_F(CardFileDialogs, ResizeReturnAsksAsResizeDoesAndEscapeCancels) {
  Start("240x320", 50 * kMegabyte);
  TapKey("Size");
  Type("51");
  Press("Return");
  EXPECT_EQ(Messages(), kConfirm);
  Answer(0, 2);
  EXPECT_EQ(Messages(), kConfirm + " | " + kCutsData);
  Answer(1, 2);
  EXPECT_EQ(Told(), "ready");
  Press("Escape");
  EXPECT_EQ(Told(), "resize 2 0");
}

// ---- placement and pictures ----------------------------------------------------------------

struct ScreenCase {
  const char* screen;
  json resizePlace;
  json addPlace;
};

TEST_F(CardFileDialogs, BothDialogsSitAndLookAsTheirReferencePicturesOnEachScreen) {
  MakeFile("My Documents/Cards/Photos.nbl");
  MakeFile("My Documents/Cards/travel.nbl");
  MakeFile("Top.nbl");
  MakeFolder("Windows");
  const ScreenCase cases[] = {
      {"240x320", {10, 78, 230, 182}, {0, 26, 240, 294}},
      {"480x640", {20, 156, 460, 364}, {0, 52, 480, 588}},
      {"320x240", {40, 78, 280, 182}, {0, 26, 320, 214}},
  };
  for (const ScreenCase& test : cases) {
    SCOPED_TRACE(test.screen);
    Start(test.screen);
    TapKey("Size");
    const auto resize = TopLevel("Resize");
    ASSERT_TRUE(resize);
    EXPECT_EQ((*resize)["rect"], test.resizePlace);
    // Without the input panel, which in landscape would cover the buttons.
    TapAt(test.resizePlace[0].get<int>() + 4, test.resizePlace[1].get<int>() + 4);
    CompareWithReference("resize");
    TapControl("BUTTON", kCancelButton);

    TapKey("Pick");
    const auto add = TopLevel("Velnor");
    ASSERT_TRUE(add);
    EXPECT_EQ((*add)["rect"], test.addPlace);
    const auto tree = Control("SysTreeView32", kTree);
    ASSERT_TRUE(tree);
    // The tree fills the dialog below its header, edge to edge.
    EXPECT_EQ((*tree)["rect"][0], test.addPlace[0]);
    EXPECT_EQ((*tree)["rect"][2], test.addPlace[2]);
    EXPECT_EQ((*tree)["rect"][3], test.addPlace[3]);
    SelectPath("My Documents/Cards/Photos.nbl");
    CompareWithReference("add-existing");
    TapKey("Cancel");
    Stop();
  }
}

TEST_F(CardFileDialogs, RotationPlacesTheResizeDialogAgainAndStretchesTheTree) {
  Start("240x320");
  TapKey("Size");
  Request({{"command", "rotate"}});
  const auto resize = TopLevel("Resize");
  ASSERT_TRUE(resize);
  EXPECT_EQ((*resize)["rect"], json({40, 78, 280, 182}));
  // The input panel now covers the buttons; a tap on the dialog beside its controls puts it away.
  ASSERT_TRUE(InputPanelShown());
  TapAt(44, 82);
  EXPECT_FALSE(InputPanelShown());
  TapControl("BUTTON", kCancelButton);
  EXPECT_EQ(Told(), "resize 2 0");

  TapKey("Pick");
  Request({{"command", "rotate"}});
  const auto tree = Control("SysTreeView32", kTree);
  ASSERT_TRUE(tree);
  EXPECT_EQ((*tree)["rect"][2], 240);
  EXPECT_EQ((*tree)["rect"][3], 294);
}

}  // namespace
