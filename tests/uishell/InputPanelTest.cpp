// The input panel's keyboard. Its layout gives every printable ASCII character a key and finds
// each key where it lies; in a real program on the headless display, driven through the
// automation channel at scale 1 and 2, its keys type every printable ASCII character into a
// plain edit and into a password edit (read back by the program itself), Shift makes one
// capital and is drawn while it waits, the symbols page is drawn and turned back, and the panel
// keeps its size and place.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <thread>

#include "platform/core/Text.h"
#include "platform/ui/automation/AutomationClient.h"
#include "platform/ui/shell/InputPanelLayout.h"
#include "tests/support/Picture.h"
#include "tests/uiwindow/AutomationTestSupport.h"
#include "tests/uiwindow/UiTestSupport.h"

namespace {

using namespace platform;
using namespace platform::shell;
using nlohmann::json;
using testing_support::ChildProgram;
using testing_support::FindInTree;

// 0x20 to 0x7E: space, the digits, the letters and the 32 symbols.
std::string PrintableAscii() {
  std::string text;
  for (char c = 0x20; c <= 0x7E; ++c) text += c;
  return text;
}

const PanelKey* FindKey(PanelPage page, std::u16string_view label) {
  for (int row = 0; row < kPanelRows; ++row) {
    for (const PanelKey& key : PanelRow(page, row)) {
      if (key.label == label) return &key;
    }
  }
  return nullptr;
}

TEST(InputPanelLayout, EveryPrintableAsciiCharacterHasAKey) {
  std::set<char16_t> typed;
  for (const auto& [page, shifted] : {std::pair{PanelPage::Letters, false}, std::pair{PanelPage::Letters, true},
                                      std::pair{PanelPage::Symbols, false}}) {
    for (int row = 0; row < kPanelRows; ++row) {
      for (const PanelKey& key : PanelRow(page, row)) {
        if (key.action != PanelAction::Type) continue;
        const std::u16string text = PanelKeyText(key, shifted);
        ASSERT_EQ(text.size(), 1u);
        typed.insert(text[0]);
      }
    }
  }
  for (char16_t c = 0x20; c <= 0x7E; ++c) EXPECT_TRUE(typed.contains(c)) << "no key types '" << static_cast<char>(c) << "'";
  EXPECT_EQ(typed.size(), 95u);  // and nothing else
}

TEST(InputPanelLayout, KeysFillEveryRowAndAreFoundWhereTheyLie) {
  struct Size {
    int width;
    int height;
  };
  for (const Size size : {Size{240, 80}, Size{480, 160}, Size{320, 80}, Size{640, 160}}) {
    for (const PanelPage page : {PanelPage::Letters, PanelPage::Symbols}) {
      SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " page " << static_cast<int>(page));
      const auto placed = PlacePanelKeys(page, size.width, size.height);
      int right = size.width;  // where the row before ended
      int top = -1;
      for (const PlacedPanelKey& key : placed) {
        if (key.box.top != top) {  // a new row starts at the left edge, below the last
          EXPECT_EQ(right, size.width);
          EXPECT_EQ(key.box.left, 0);
          EXPECT_GT(key.box.top, top);
          top = key.box.top;
        } else {
          EXPECT_EQ(key.box.left, right);
        }
        right = key.box.right;
        EXPECT_GE(key.box.right - key.box.left, size.width / 10 - 1);  // a finger's width at least
        const POINT centre{(key.box.left + key.box.right) / 2, (key.box.top + key.box.bottom) / 2};
        EXPECT_EQ(PanelKeyAt(page, centre, size.width, size.height), key.key);
      }
      EXPECT_EQ(right, size.width);
      EXPECT_EQ(placed.back().box.bottom, size.height);
      EXPECT_EQ(PanelKeyAt(page, {size.width, 0}, size.width, size.height), nullptr);
      EXPECT_EQ(PanelKeyAt(page, {0, size.height}, size.width, size.height), nullptr);
    }
  }
}

// Del, Enter and the page key sit in the same place on both pages, so turning the page never
// puts another key under the finger that turned it.
TEST(InputPanelLayout, DelEnterAndThePageKeyKeepTheirPlaceOnBothPages) {
  auto boxOf = [](PanelPage page, std::u16string_view label) {
    for (const PlacedPanelKey& placed : PlacePanelKeys(page, 240, 80)) {
      if (placed.key->label == label) return placed.box;
    }
    return RECT{};
  };
  for (std::u16string_view label : {u"Del", u"Enter"}) {
    EXPECT_EQ(boxOf(PanelPage::Letters, label), boxOf(PanelPage::Symbols, label)) << Utf16ToUtf8(label);
    EXPECT_NE(boxOf(PanelPage::Letters, label), RECT{});
  }
  EXPECT_EQ(boxOf(PanelPage::Letters, u"123"), boxOf(PanelPage::Symbols, u"abc"));
}

using testing_support::Picture;
using testing_support::ReadPng;

std::vector<std::uint8_t> AreaOf(const Picture& picture, const RECT& area) {
  return picture.Area(area.left, area.top, area.right, area.bottom);
}

class InputPanelProgram : public ::testing::TestWithParam<std::string> {
 protected:
  static constexpr int kPasswordLine = 100;
  static constexpr int kPlainEdit = 200;
  static constexpr int kPasswordEdit = 201;

  void SetUp() override {
    demo_.emplace(testing_support::TestProgram("uishell_panel_demo"), std::vector<std::string>{},
                  std::vector<std::string>{"VELNOR_AUTOMATION=1", "VELNOR_DISPLAY=headless", "VELNOR_SCREEN=" + GetParam()});
    client_.emplace(testing_support::ConnectToProgram(demo_->pid()));
    for (int tries = 0; tries < 500 && !PanelShown(); ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(PanelShown());
    const json rect = Panel().value()["rect"];
    panel_ = {rect[0].get<int>(), rect[1].get<int>(), rect[2].get<int>(), rect[3].get<int>()};
  }
  void TearDown() override {
    for (const auto& shot : shots_) std::filesystem::remove(shot);
  }

  int Scale() const { return GetParam() == "480x640" ? 2 : 1; }

  json Tree() { return client_->Request({{"command", "tree"}}).value("windows", json::array()); }
  std::optional<json> Panel() {
    return FindInTree(Tree(), [](const json& w) { return w["class"] == "SipWndClass"; });
  }
  bool PanelShown() {
    const auto panel = Panel();
    return panel && (*panel)["visible"] == true;
  }

  std::string TextOf(int id) {
    const auto control = FindInTree(Tree(), [&](const json& w) { return w.value("id", 0) == id; });
    return control ? (*control)["text"].get<std::string>() : "<none>";
  }

  void Tap(POINT point) {
    const json answer = client_->Request({{"command", "tap"}, {"x", point.x}, {"y", point.y}});
    ASSERT_EQ(answer.value("ok", false), true) << answer.dump();
  }
  void TapControl(int id) {
    const auto control = FindInTree(Tree(), [&](const json& w) { return w.value("id", 0) == id; });
    ASSERT_TRUE(control) << id;
    const json rect = (*control)["rect"];
    Tap({(rect[0].get<int>() + rect[2].get<int>()) / 2, (rect[1].get<int>() + rect[3].get<int>()) / 2});
  }
  // The key's cell on the screen while `page` shows.
  RECT KeyBox(PanelPage page, std::u16string_view label) {
    const RECT& panel = panel_;
    for (const PlacedPanelKey& placed : PlacePanelKeys(page, panel.right - panel.left, panel.bottom - panel.top)) {
      if (placed.key->label == label) {
        return {panel.left + placed.box.left, panel.top + placed.box.top, panel.left + placed.box.right,
                panel.top + placed.box.bottom};
      }
    }
    ADD_FAILURE() << "no key " << Utf16ToUtf8(label);
    return {};
  }
  void TapKey(std::u16string_view label) {
    const RECT box = KeyBox(page_, label);
    Tap({(box.left + box.right) / 2, (box.top + box.bottom) / 2});
  }
  void TurnTo(PanelPage page) {
    if (page_ == page) return;
    TapKey(page == PanelPage::Symbols ? u"123" : u"abc");
    page_ = page;
  }

  // Types through the panel's keys: from the page showing when the character is on it, a
  // capital with Shift first.
  void TypeOnPanel(const std::string& text) {
    for (const char c : text) {
      const bool capital = c >= 'A' && c <= 'Z';
      const std::u16string label(1, capital ? static_cast<char16_t>(c - 'A' + 'a') : static_cast<char16_t>(c));
      if (capital) {
        TurnTo(PanelPage::Letters);
      } else if (FindKey(page_, label) == nullptr) {
        TurnTo(FindKey(PanelPage::Letters, label) != nullptr ? PanelPage::Letters : PanelPage::Symbols);
      }
      ASSERT_NE(FindKey(page_, label), nullptr) << "no key for '" << c << "'";
      if (capital) TapKey(u"Shift");
      TapKey(label);
    }
  }

  Picture Shot(const std::string& name) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("velnor-panel-" + std::to_string(demo_->pid()) + "-" + name + "-" + GetParam() + ".png");
    shots_.push_back(path);
    const json answer = client_->Request({{"command", "shot"}, {"path", path.string()}});
    EXPECT_EQ(answer.value("ok", false), true) << answer.dump();
    return ReadPng(path).value_or(Picture{});
  }

  std::optional<ChildProgram> demo_;
  std::optional<AutomationClient> client_;
  RECT panel_;  // where the panel was shown at the start; it stays there
  PanelPage page_ = PanelPage::Letters;
  std::vector<std::filesystem::path> shots_;
};

TEST_P(InputPanelProgram, KeepsItsSizeAndPlaceAboveTheMenuBar) {
  const int s = Scale();
  const int width = GetParam() == "480x640" ? 480 : 240;
  const int height = GetParam() == "480x640" ? 640 : 320;
  EXPECT_EQ(panel_, (RECT{0, height - 26 * s - 80 * s, width, height - 26 * s}));
}

TEST_P(InputPanelProgram, TypesEveryPrintableCharacterIntoAPlainAndAPasswordEdit) {
  const std::string all = PrintableAscii();
  TapControl(kPlainEdit);
  TypeOnPanel(all);
  EXPECT_EQ(TextOf(kPlainEdit), all);

  TapControl(kPasswordEdit);
  TypeOnPanel(all);
  EXPECT_EQ(TextOf(kPasswordLine), all);  // as the program reads its password edit
  EXPECT_NE(TextOf(kPasswordEdit), all);  // automation shows only the length
  EXPECT_EQ(TextOf(kPlainEdit), all);     // the other field is left alone
}

TEST_P(InputPanelProgram, ShiftMakesOneCapitalAndDelErases) {
  TapControl(kPlainEdit);
  TapKey(u"Shift");
  TapKey(u"a");
  TapKey(u"a");
  EXPECT_EQ(TextOf(kPlainEdit), "Aa");
  TapKey(u"Shift");  // on and off again
  TapKey(u"Shift");
  TapKey(u"b");
  EXPECT_EQ(TextOf(kPlainEdit), "Aab");
  TapKey(u"Shift");  // spent on a digit: the next letter is small
  TapKey(u"1");
  TapKey(u"c");
  EXPECT_EQ(TextOf(kPlainEdit), "Aab1c");
  TapKey(u"Shift");  // dropped when the page turns
  TurnTo(PanelPage::Symbols);
  TapKey(u"#");
  TurnTo(PanelPage::Letters);
  TapKey(u"d");
  EXPECT_EQ(TextOf(kPlainEdit), "Aab1c#d");
  TapKey(u"Del");
  TapKey(u"Del");
  EXPECT_EQ(TextOf(kPlainEdit), "Aab1c");
  TurnTo(PanelPage::Symbols);
  TapKey(u"Del");  // the symbols page erases too
  EXPECT_EQ(TextOf(kPlainEdit), "Aab1");
}

TEST_P(InputPanelProgram, EnterPressesTheDialogsDefaultButton) {
  TapControl(kPlainEdit);
  const RECT enter = KeyBox(PanelPage::Letters, u"Enter");
  try {
    client_->Request({{"command", "tap"}, {"x", (enter.left + enter.right) / 2}, {"y", (enter.top + enter.bottom) / 2}});
  } catch (const AutomationError&) {
    // the program may end before it answers
  }
  EXPECT_EQ(demo_->Wait(), 0);  // the dialog ended with OK, and the program with it
}

// Pictures of the pages: the letters, the same with Shift waiting (capitals, Shift drawn on),
// and the symbols page. What the keys show is checked by comparing cells between pictures.
TEST_P(InputPanelProgram, ShowsCapitalsWhileShiftWaitsAndDrawsTheSymbolsPage) {
  TapControl(kPlainEdit);
  const RECT panel = panel_;
  const Picture letters = Shot("letters");
  ASSERT_EQ(letters.width, GetParam() == "480x640" ? 480 : 240);
  TapKey(u"Shift");
  const Picture shifted = Shot("shifted");
  for (std::u16string_view changed : {u"q", u"a", u"m", u"Shift"}) {
    const RECT box = KeyBox(PanelPage::Letters, changed);
    EXPECT_NE(AreaOf(letters, box), AreaOf(shifted, box)) << Utf16ToUtf8(changed) << " looks the same shifted";
  }
  for (std::u16string_view same : {u"1", u"-", u"@", u"Del", u"123"}) {
    const RECT box = KeyBox(PanelPage::Letters, same);
    EXPECT_EQ(AreaOf(letters, box), AreaOf(shifted, box)) << Utf16ToUtf8(same) << " changed with Shift";
  }
  TapKey(u"q");
  EXPECT_EQ(TextOf(kPlainEdit), "Q");
  EXPECT_EQ(AreaOf(Shot("after"), panel), AreaOf(letters, panel));  // small letters again

  TurnTo(PanelPage::Symbols);
  const Picture symbols = Shot("symbols");
  for (int row = 1; row < kPanelRows; ++row) {  // the digits stay; every other row changes
    const RECT first = KeyBox(PanelPage::Symbols, PanelRow(PanelPage::Symbols, row)[0].label);
    const RECT line{panel.left, first.top, panel.right, first.bottom};
    EXPECT_NE(AreaOf(symbols, line), AreaOf(letters, line)) << "row " << row;
  }
  const RECT digits = KeyBox(PanelPage::Symbols, u"5");
  EXPECT_EQ(AreaOf(symbols, digits), AreaOf(letters, digits));
  TurnTo(PanelPage::Letters);
  EXPECT_EQ(AreaOf(Shot("back"), panel), AreaOf(letters, panel));
}

INSTANTIATE_TEST_SUITE_P(Screens, InputPanelProgram, ::testing::Values("240x320", "480x640"),
                         [](const ::testing::TestParamInfo<std::string>& param) { return "Screen" + param.param; });

}  // namespace
