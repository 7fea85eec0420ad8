/*
 * Drives the card manager program through the uictl tool. Start sets the environment, launches the
 * installed program against the fixture's device folder and waits until the Tools key shows up in
 * the window tree. Every query (Key, CardList, MenuItem, Row, MessageBox, FrontDialog) asks uictl
 * for a fresh "tree" as JSON and searches it, so nothing is cached between calls. The tap helpers
 * then send "tap" or "hold" at the centre of a found rectangle. Start must run before anything
 * that uses manager_, and the scale_ it records is what MessageBox needs to recognise the box by
 * its width.
 */
#include "tests/cardmanager/CardManagerFixture.h"

#include <algorithm>
#include <cstdlib>

#include "tests/uiwindow/AutomationTestSupport.h"

namespace cardmanager_test {

namespace {

using namespace std::chrono_literals;
using dismount_test::WaitUntil;
using nlohmann::json;
using testing_support::FindInTree;
using testing_support::InstalledProgram;
using testing_support::RunProgram;

// Width of the message box in layout units. MessageBox multiplies it by scale_ before comparing it
// with pixel widths, so it expects 236 pixels at 240x320 and 472 at 480x640.
constexpr int kMessageBoxWidthUnits = 236;
// The divisor ScaleOf applies to the narrower screen side.
constexpr int kUnitsAcrossNarrowSide = 240;

// "480x640" gives 2: the layout's units span the narrower side 240 times.
int ScaleOf(const std::string& screen) {
  // atoi reads only the leading digits, so the first call stops at the 'x'. A string without an
  // 'x' gets scale 1.
  const std::size_t by = screen.find('x');
  if (by == std::string::npos) return 1;
  const int narrower = std::min(std::atoi(screen.c_str()), std::atoi(screen.c_str() + by + 1));
  // Example: "320x240" gives min(320, 240) = 240, and 240 / 240 = 1. The max keeps screens
  // narrower than 240 at 1 rather than 0.
  return std::max(1, narrower / kUnitsAcrossNarrowSide);
}

}  // namespace

// Integer division truncates. For example, [0, 26, 240, 293] gives (120, 159).
std::pair<int, int> CentreOf(const json& rect) {
  return {(rect[0].get<int>() + rect[2].get<int>()) / 2, (rect[1].get<int>() + rect[3].get<int>()) / 2};
}

void CardManagerFixture::CreateCard(const std::string& name, const std::string& password) {
  // With a password, the call adds --password-stdin and feeds the password followed by a newline
  // on stdin. Without one, no stdin text is given.
  const auto created = password.empty() ? Ctl({"create", name, "--size", "4"})
                                        : Ctl({"create", name, "--size", "4", "--password-stdin"}, password + "\n");
  // The ASSERT only returns from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
  // stop the test.
  ASSERT_EQ(created.exitCode, 0) << created.err;
}

void CardManagerFixture::Start(const std::string& screen, const std::vector<std::string>& arguments,
                               bool askForAutomation) {
  // The program takes these from the test's environment, the device from the fixture.
  if (askForAutomation) {
    ::setenv("VELNOR_AUTOMATION", "1", 1);
  } else {
    ::unsetenv("VELNOR_AUTOMATION");
  }
  ::setenv("VELNOR_DISPLAY", "headless", 1);
  ::setenv("VELNOR_SCREEN", screen.c_str(), 1);
  // Recorded before the program starts, so MessageBox compares against the width for this screen.
  scale_ = ScaleOf(screen);
  // emplace destroys any RunningProgram already held before it constructs the new one on the
  // fixture's folder.
  manager_.emplace(InstalledProgram("velnor"), arguments, temp.folder());
  // Key polls a fresh tree on every try, for up to 10 seconds. When automation is not asked for,
  // this passes only if the program answers uictl anyway.
  ASSERT_TRUE(WaitUntil([&] { return Key("Tools").has_value(); }, 10s)) << "the main window did not come up";
}

testing_support::ProgramResult CardManagerFixture::Ui(std::vector<std::string> words) {
  // Dereferences manager_, so Start must have run.
  return Ui(manager_->pid(), std::move(words));
}

testing_support::ProgramResult CardManagerFixture::Ui(pid_t program, std::vector<std::string> words) {
  // Prepends "--pid N" so uictl addresses that process. uictl gets no stdin, and VELNOR_DEVICE
  // points it at the fixture's folder.
  words.insert(words.begin(), {"--pid", std::to_string(program)});
  return RunProgram(InstalledProgram("uictl"), words, "", {{"VELNOR_DEVICE", temp.folder().string()}});
}

json CardManagerFixture::Tree() { return Tree(manager_->pid()); }

json CardManagerFixture::Tree(pid_t program) {
  const auto answer = Ui(program, {"tree"});
  // When uictl fails, the result is an empty array. Callers iterating it see no windows, and their
  // searches come back empty instead of throwing.
  if (answer.exitCode != 0) return json::array();
  // With exceptions turned off, malformed output yields nlohmann's discarded value instead of a
  // throw.
  return json::parse(answer.out, nullptr, false);
}

std::optional<json> CardManagerFixture::Window(const std::function<bool(const json&)>& match) {
  return FindInTree(Tree(), match);
}

std::optional<json> CardManagerFixture::Key(const std::string& label) {
  // Compares against true, so a window without a "visible" field does not match.
  return Window(
      [&](const json& w) { return w["class"] == "MenuBarKey" && w["text"] == label && w["visible"] == true; });
}

std::optional<json> CardManagerFixture::CardList() {
  // The list is the window with id 1001 that also carries a "rows" array.
  return Window([](const json& w) { return w["id"] == 1001 && w.contains("rows"); });
}

std::optional<json> CardManagerFixture::MenuItem(const std::string& text) {
  std::optional<json> found;
  // The predicate is used for its side effect. It scans each window's "menu" array and records a
  // matching item. If several items in one window match, the last one wins. Once something is
  // found, the predicate answers true, and Window's own result is thrown away.
  Window([&](const json& w) {
    for (const json& item : w.value("menu", json::array())) {
      if (item["text"] == text) found = item;
    }
    return found.has_value();
  });
  return found;
}

std::vector<std::string> CardManagerFixture::MenuTexts() {
  std::vector<std::string> texts;
  // Collects the item texts of the first window, in FindInTree's order, whose menu is non-empty.
  // From then on the predicate answers true.
  Window([&](const json& w) {
    for (const json& item : w.value("menu", json::array())) texts.push_back(item["text"]);
    return !texts.empty();
  });
  return texts;
}

std::optional<json> CardManagerFixture::Row(const std::string& name) {
  const auto list = CardList();
  if (!list) return std::nullopt;
  for (const json& row : (*list)["rows"]) {
    // Matches on the first column only. With duplicate names, the topmost row wins.
    if (row["texts"][0] == name) return row;
  }
  return std::nullopt;
}

std::vector<std::string> CardManagerFixture::CardNames() {
  std::vector<std::string> names;
  const auto list = CardList();
  if (!list) return names;
  for (const json& row : (*list)["rows"]) {
    // Filler rows carry an empty text or "blank" in their first column, and both are skipped.
    const std::string name = row["texts"][0];
    if (!name.empty() && name != "blank") names.push_back(name);
  }
  return names;
}

void CardManagerFixture::TapAt(const json& rect) {
  const auto [x, y] = CentreOf(rect);
  // Tap at the centre of the rectangle. HoldAt below sends "hold" instead, which opens a row's
  // tap-and-hold menu.
  ASSERT_EQ(Ui({"tap", std::to_string(x), std::to_string(y)}).exitCode, 0);
}

void CardManagerFixture::HoldAt(const json& rect) {
  const auto [x, y] = CentreOf(rect);
  ASSERT_EQ(Ui({"hold", std::to_string(x), std::to_string(y)}).exitCode, 0);
}

void CardManagerFixture::TapKey(const std::string& label) {
  const auto key = Key(label);
  ASSERT_TRUE(key) << label;
  TapAt((*key)["rect"]);
}

void CardManagerFixture::TapItem(const std::string& text) {
  // Menus open asynchronously, so this waits up to 5 seconds for the item before tapping it.
  ASSERT_TRUE(WaitUntil([&] { return MenuItem(text).has_value(); }, 5s)) << text;
  TapAt((*MenuItem(text))["rect"]);
}

void CardManagerFixture::SelectRow(const std::string& name) {
  const auto row = Row(name);
  ASSERT_TRUE(row) << name;
  TapAt((*row)["rect"]);
  // Waits until the list itself reports the row as selected, not just until the tap was sent.
  ASSERT_TRUE(WaitUntil([&] { return Row(name).value()["selected"] == true; }, 5s));
}

std::optional<json> CardManagerFixture::MessageBox() { return MessageBox(manager_->pid()); }

std::optional<json> CardManagerFixture::MessageBox(pid_t program) {
  // Scans only the top-level windows of the tree, not their children.
  for (const json& window : Tree(program)) {
    const json& rect = window["rect"];
    // The box is recognised purely by its pixel width: right minus left must equal 236 × scale_.
    // The first visible match in tree order is returned.
    if (window["visible"] == true && rect[2].get<int>() - rect[0].get<int>() == kMessageBoxWidthUnits * scale_) {
      return window;
    }
  }
  return std::nullopt;
}

std::optional<json> CardManagerFixture::FrontDialog() {
  for (const json& window : Tree()) {
    // Returns the first visible window of that class in tree order. The main window has this class
    // too, so with no dialog open this is the main window.
    if (window["class"] == "Framework:DIALOG" && window["visible"] == true) return window;
  }
  return std::nullopt;
}

}  // namespace cardmanager_test
