// The new card wizard in a real program on the headless display, driven through automation as
// a user would (typing, tapping fields, list entries, the spin's arrows and the menu bar's
// keys, the Return key, a rotation): every refusal with what brings it on and the wizard left
// as it was, the request it answers for accepted names and sizes, the switch between Next and
// Finish, the password page and its checks, Return on both pages, the time-out values, each
// position's folder and free space, the spin, the input panel, and pictures of both pages on
// each screen compared loosely with reference pictures beside this file
// (VELNOR_UPDATE_REFERENCE=1 rewrites them).
//
// The free space of a position is given to the probe to the byte where a test needs it: a
// folder of the test's device lies on the host's volume, whose free space no test controls. One
// test reads the host's own; the card manager's end-to-end tests count a storage card's own
// volume. The expected texts are written out here, so a changed message fails a test.
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/carddialogs/CardEditDialogFixture.h"

namespace card_edit_test {
namespace {

// The probe's button and its free-space line, matching its own constants 203 and 102.
constexpr int kOpenWizard = 203;
constexpr int kFreeSpaceLine = 102;
// Control ids of the wizard's pages as automation reports them.
constexpr int kWizardName = 4437;
constexpr int kWizardSize = 4440;
constexpr int kWizardSpin = 4112;
constexpr int kWizardUnit = 4128;
constexpr int kWizardPosition = 4129;
constexpr int kWizardEncryption = 4130;
constexpr int kWizardTimeout = 4131;
constexpr int kWizardPassword = 4438;
constexpr int kWizardRetype = 4439;
// The controls shown on the first page only; every one must be hidden on the password page.
constexpr int kFirstPageControls[] = {kWizardName,     kWizardSize,       kWizardSpin,   kWizardUnit,
                                      kWizardPosition, kWizardEncryption, kWizardTimeout};

// A listed card under another name whose card file is the one "Photos" would get at the
// position \Edited\.
constexpr std::u16string_view kRenamedCard = u"Renamed";
// An integer mebibyte for the request's byte sizes in the expected result lines.
constexpr std::uint64_t kMiB = 1048576;
// The probe's --free values are whole bytes in decimal.
const std::string kHundredMegabytes = std::to_string(100 * kMiB);
// Style 16 and the text up to the megabyte count, which each test adds as "N MB".
const std::string kNotEnough = "16 Not enough memory to create new card. Available memory is ";

class NewCardWizard : public CardEditDialogs {
 protected:
  void TearDown() override {
    // One test lists kRenamedCard under the card list's key; the key is removed so no later test
    // sees it.
    registry.DeleteKey(platform::RootKey::CurrentUser,
                       std::u16string(engine::kCardListKey) + std::u16string(kRenamedCard));
    CardEditDialogs::TearDown();
  }

  // The probe with main memory and a storage card named Edited (the fixture's folder, which
  // holds the listed card Vault), each with 100 MB free unless the words say otherwise.
  void StartWizard(const std::string& screen, std::vector<std::string> words = {}) {
    // By default the probe offers \Edited and, after it, Main Memory, each with exactly 100 MiB
    // free.
    if (words.empty()) words = {"--position", "\\Edited", "--free", "\\=" + kHundredMegabytes, "--free",
                                "\\Edited=" + kHundredMegabytes};
    screen_ = screen;
    // Only 480x640 doubles the scale; the landscape 320x240 stays at 1.
    scale_ = screen == "480x640" ? 2 : 1;
    // The connection to the earlier probe is dropped before a new probe is started.
    client_.reset();
    probe_.emplace(testing_support::TestProgram("carddialogs_wizard_probe"), words,
                   std::vector<std::string>{"VELNOR_AUTOMATION=1", "VELNOR_DISPLAY=headless",
                                            "VELNOR_SCREEN=" + screen});
    client_.emplace(testing_support::ConnectToProgram(probe_->pid()));
    // The probe is ready once its New card button is seen through automation.
    ASSERT_TRUE(Eventually([&] { return ProbeLine(kOpenWizard).has_value(); }));
  }
  void OpenWizard() {
    Open(kOpenWizard);
    // The wizard is up once its name field exists.
    ASSERT_TRUE(Eventually([&] { return Control(kWizardName).has_value(); }));
  }

  // A control that is not found counts as hidden.
  bool Shown(int id) { return Control(id).value_or(json::object()).value("visible", false); }
  std::string Text(int id) { return Must(id).value("text", std::string()); }
  std::string FreeSpaceAsked() {
    const auto line = ProbeLine(kFreeSpaceLine);
    return line ? (*line)["text"].get<std::string>() : "";
  }
  // The labels of the visible menu-bar keys, left to right.
  std::vector<std::string> Keys() {
    // Visible keys with their left edges, sorted so the labels read left to right.
    std::vector<std::pair<int, std::string>> found;
    FindInTree(Tree(), [&](const json& w) {
      if (w["class"] == "MenuBarKey" && w["visible"] == true) found.emplace_back(w["rect"][0].get<int>(), w["text"]);
      return false;
    });
    std::sort(found.begin(), found.end());
    std::vector<std::string> keys;
    for (const auto& key : found) keys.push_back(key.second);
    return keys;
  }
  bool InputPanelShown() {
    const auto panel = FindInTree(Tree(), [](const json& w) { return w["class"] == "SipWndClass"; });
    // The input panel counts as shown only when its window is found and visible.
    return panel && (*panel)["visible"] == true;
  }
  // Opens the list and taps the entry, as a user picks one.
  void Choose(int list, const std::string& entry) {
    // Tapping the list opens its popup; the entry is tapped only once it has a rect in the visible
    // popup.
    Tap(Must(list)["rect"]);
    std::optional<json> item;
    ASSERT_TRUE(Eventually([&] {
      const auto popup =
          FindInTree(Tree(), [](const json& w) { return w["class"] == "ComboLBox" && w["visible"] == true; });
      if (!popup) return false;
      for (const json& candidate : (*popup)["items"]) {
        if (candidate["text"] == entry && candidate.contains("rect")) item = candidate;
      }
      return item.has_value();
    })) << "no entry " << entry;
    Tap((*item)["rect"]);
    // The list's selection must now be the entry, which checks the tap landed.
    ASSERT_EQ(Must(list)["items"][Must(list)["selection"].get<int>()], entry);
  }
  void TapArrow(bool up) {
    const json rect = Must(kWizardSpin)["rect"];
    // The upper arrow is tapped a quarter of the spin's height below its top, the lower one a
    // quarter above its bottom: a spin from y 100 to 120 is tapped at 105 or 115.
    const int quarter = (rect[3].get<int>() - rect[1].get<int>()) / 4;
    const int x = (rect[0].get<int>() + rect[2].get<int>()) / 2;
    TapAt(x, up ? rect[1].get<int>() + quarter : rect[3].get<int>() - quarter);
  }
  // Fills the first page and goes on to the password page.
  void ToPasswordPage(const std::string& name) {
    Replace(kWizardName, name);
    TapKey("Next");
    // The messages go into the failure output, as a refusal keeps the first page.
    ASSERT_TRUE(Eventually([&] { return Shown(kWizardPassword); })) << Messages();
  }
  void ExpectFirstPage() {
    for (int id : kFirstPageControls) EXPECT_TRUE(Shown(id)) << id;
    EXPECT_FALSE(Shown(kWizardPassword));
    EXPECT_FALSE(Shown(kWizardRetype));
  }
  static std::string Result(const std::string& name, const std::string& folder, std::uint64_t size, int flag,
                            const std::string& password, std::uint32_t timeout) {
    return "wizard 1 [" + name + "] [" + folder + "] " + std::to_string(size) + " MB " + std::to_string(flag) + " [" +
           password + "] " + std::to_string(timeout);
  }
};

TEST_F(NewCardWizard, OpensOnTheFirstPageWithItsControlsAndReadsTheFreeSpaceOfMainMemory) {
  StartWizard("240x320");
  OpenWizard();
  ExpectFirstPage();
  EXPECT_TRUE(Focused(kWizardName));
  EXPECT_EQ(Text(kWizardName), "");
  EXPECT_EQ(Text(kWizardSize), "1");
  EXPECT_EQ(Must(kWizardUnit)["items"], json({"MB"}));
  EXPECT_EQ(Must(kWizardUnit)["selection"], 0);
  EXPECT_EQ(Must(kWizardEncryption)["items"], json({"None", "CAST-128"}));
  // CAST-128 is preselected, which is why Next is offered rather than Finish.
  EXPECT_EQ(Must(kWizardEncryption)["selection"], 1);
  EXPECT_EQ(Must(kWizardPosition)["items"], json({"Edited", "Main Memory"}));
  // Main Memory, added last by the probe, is preselected.
  EXPECT_EQ(Must(kWizardPosition)["selection"], 1);
  EXPECT_EQ(Must(kWizardTimeout)["items"],
            json({"5 mins", "10 mins", "15 mins", "30 mins", "1 hour", "2 hours", "3 hours"}));
  EXPECT_EQ(Must(kWizardTimeout)["selection"], 0);
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Next", "Cancel"}));
  // Opening asks the free space of the preselected Main Memory only.
  EXPECT_EQ(FreeSpaceAsked(), "\\");
  TapKey("Cancel");
  EXPECT_EQ(Told(), "wizard 2");
  EXPECT_FALSE(Front());
}

TEST_F(NewCardWizard, EachFirstPageRefusalIsToldInItsOrderAndTheWizardStaysAsTheUserLeftIt) {
  // The Photos card file is listed under Renamed, so "Photos" at Edited meets a listed file while
  // the name Photos is not listed.
  MakeCardFile(kPhotosFile, 0);
  ASSERT_TRUE(store.AddCardToList(kRenamedCard, kPhotosFile));
  const struct {
    std::string name;
    std::string size;
    std::string position;
    std::string message;
  } cases[] = {
      {"", "1", "Main Memory", "16 Card name is empty! Enter card name please."},
      {"   ", "", "Main Memory", "16 Card name is empty! Enter card name please."},
      {std::string(51, 'n'), "1", "Main Memory", "16 Card name is too long! Please re-enter card name please."},
      {"a\\b", "1", "Main Memory", "16 Card name must not contain special characters."},
      {"a/b", "1", "Main Memory", "16 Card name must not contain special characters."},
      {"a:b", "1", "Main Memory", "16 Card name must not contain special characters."},
      {"a?b", "1", "Main Memory", "16 Card name must not contain special characters."},
      {"a*b", "1", "Main Memory", "16 Card name must not contain special characters."},
      {"a'b", "1", "Main Memory", "16 Card name must not contain special characters."},
      {"a\"b", "1", "Main Memory", "16 Card name must not contain special characters."},
      {"a(b", "1", "Main Memory", "16 Card name must not contain special characters."},
      {"a)b", "1", "Main Memory", "16 Card name must not contain special characters."},
      {"a|b", "1", "Main Memory", "16 Card name must not contain special characters."},
      {"Vault", "", "Main Memory", "64 This name is existing, please choose another name."},
      {"Photos", "", "Edited",
       "64 Data file corresponding with this name and position is existing, please choose another name."},
      {"Photos", "", "Main Memory", "16 Card size is not set! Please set card size."},
      {"Photos", "00001", "Main Memory", kNotEnough + "100 MB"},
      {"Photos", "257", "Main Memory", "16 Size of card must be less than 256 MB!"},
      {"Photos", "101", "Main Memory", kNotEnough + "100 MB"},
  };
  StartWizard("240x320");
  OpenWizard();
  std::string told;
  for (const auto& test : cases) {
    SCOPED_TRACE("[" + test.name + "] [" + test.size + "] " + test.position);
    // The position is chosen only when it differs, as Choose checks the selection after the tap.
    if (Must(kWizardPosition)["items"][Must(kWizardPosition)["selection"].get<int>()] != test.position) {
      Choose(kWizardPosition, test.position);
    }
    Replace(kWizardName, test.name);
    Replace(kWizardSize, test.size);
    // The focus is in the size field before each Next; after a refusal it must still be there.
    ASSERT_TRUE(Focused(kWizardSize));
    TapKey("Next");
    // The probe keeps every message since the wizard opened, so the expected line grows.
    told += (told.empty() ? "" : " | ") + test.message;
    EXPECT_EQ(Messages(), told);
    CloseMessage();
    ASSERT_TRUE(Front());
    ExpectFirstPage();
    EXPECT_EQ(Keys(), (std::vector<std::string>{"Next", "Cancel"}));
    EXPECT_EQ(Text(kWizardName), test.name);
    EXPECT_EQ(Text(kWizardSize), test.size);
    EXPECT_TRUE(Focused(kWizardSize));
  }
  // "ready" means the wizard never ended through any refusal.
  EXPECT_EQ(Told(), "ready");
}

TEST_F(NewCardWizard, AcceptedNamesAndSizesReachTheRequestAndNothingIsWritten) {
  const struct {
    std::string name;
    std::string size;
    std::string position;
    std::string result;
  } cases[] = {
      {std::string(50, 'n'), "1", "Main Memory", Result(std::string(50, 'n'), "\\", kMiB, 0, "", 300000)},
      {"  a-b_c.d#e ", "2", "Main Memory", Result("a-b_c.d#e", "\\", 2 * kMiB, 0, "", 300000)},
      // Another case than the listed Vault's, and Vault's name once its file is gone.
      {"vault", "3", "Main Memory", Result("vault", "\\", 3 * kMiB, 0, "", 300000)},
      {"Gone", "3", "Main Memory", Result("Gone", "\\", 3 * kMiB, 0, "", 300000)},
      {"Photos", "100", "Main Memory", Result("Photos", "\\", 100 * kMiB, 0, "", 300000)},
      {"Photos", "0", "Edited", Result("Photos", "\\Edited\\", 0, 0, "", 300000)},
      {"Big", "256", "Edited", Result("Big", "\\Edited\\", 256 * kMiB, 0, "", 300000)},
  };
  // Gone is listed with a card file that is not made, so its name is free again.
  ASSERT_TRUE(store.AddCardToList(u"Gone", kGoneFile));
  // Edited is given 256 MiB so the 256 MB card fits.
  StartWizard("240x320", {"--position", "\\Edited", "--free", "\\=" + kHundredMegabytes, "--free",
                          "\\Edited=" + std::to_string(256 * kMiB)});
  for (const auto& test : cases) {
    SCOPED_TRACE("[" + test.name + "] " + test.size);
    // Each Finish ends the wizard, so it is opened again for every case.
    OpenWizard();
    if (test.position != "Main Memory") Choose(kWizardPosition, test.position);
    Replace(kWizardName, test.name);
    Replace(kWizardSize, test.size);
    // None turns Next into Finish, so the request ends with flag 0 and no password.
    Choose(kWizardEncryption, "None");
    TapKey("Finish");
    EXPECT_EQ(Told(), test.result);
    EXPECT_EQ(Messages(), "");
    EXPECT_FALSE(Front());
  }
  // The wizard only asks; creation makes the folders.
  EXPECT_FALSE(fs::exists(root_ / "Velnor"));
  EXPECT_FALSE(fs::exists(root_ / kCardsFolder / "Velnor" / "Data" / "Photos.nbl"));
}

TEST_F(NewCardWizard, NoneOffersFinishWhichEndsWithoutPasswordAndCast128OffersNextAgain) {
  StartWizard("240x320");
  OpenWizard();
  Replace(kWizardName, "Open");
  Choose(kWizardEncryption, "None");
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Finish", "Cancel"}));
  Choose(kWizardEncryption, "CAST-128");
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Next", "Cancel"}));
  Choose(kWizardEncryption, "None");
  ExpectFirstPage();
  TapKey("Finish");
  // The name "Open" with the default size 1 MB at the root, and flag 0 after None.
  EXPECT_EQ(Told(), Result("Open", "\\", kMiB, 0, "", 300000));

  // The Finish bar's Cancel ends it as well.
  OpenWizard();
  Choose(kWizardEncryption, "None");
  TapKey("Cancel");
  EXPECT_EQ(Told(), "wizard 2");
}

TEST_F(NewCardWizard, NextTurnsToThePasswordPageWhoseChecksComeInTheirOrder) {
  StartWizard("240x320");
  OpenWizard();
  Replace(kWizardSize, "8");
  // CAST-128 stays selected, so Next leads to the password page.
  ToPasswordPage("Secret");
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Finish", "Cancel"}));
  for (int id : kFirstPageControls) EXPECT_FALSE(Shown(id)) << id;
  EXPECT_TRUE(Shown(kWizardRetype));
  EXPECT_TRUE(Focused(kWizardPassword));
  EXPECT_EQ(Must(kWizardPassword)["textLength"], 0);

  const struct {
    int field;
    std::string text;
    std::string message;
  } steps[] = {
      {0, "", "0 Password is not set! Please set password."},
      {kWizardRetype, "s3cret", "0 Password is not set! Please set password."},
      {kWizardPassword, "S3cret", "16 Retype password does not match. Please retype !"},
      {kWizardRetype, "", "16 Retype password is empty. Please retype password!"},
      {kWizardRetype, "S3cret ", "16 Retype password does not match. Please retype !"},
  };
  std::string told;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.message);
    if (step.field != 0) Replace(step.field, step.text);
    // Taken before the tap, to show a refusal leaves the focus where the user left it.
    const bool passwordFocused = Focused(kWizardPassword);
    TapKey("Finish");
    told += (told.empty() ? "" : " | ") + step.message;
    EXPECT_EQ(Messages(), told);
    CloseMessage();
    ASSERT_TRUE(Front());
    EXPECT_TRUE(Shown(kWizardPassword));
    EXPECT_EQ(Focused(kWizardPassword), passwordFocused);  // the focus stays
  }
  Replace(kWizardRetype, "S3cret");
  TapKey("Finish");
  // Size 8 gives 8 MiB and the kept CAST-128 flag 1; success adds no message.
  EXPECT_EQ(Told(), Result("Secret", "\\", 8 * kMiB, 1, "S3cret", 300000));
  EXPECT_EQ(Messages(), told);
}

TEST_F(NewCardWizard, TheFinishBarsCancelOnThePasswordPageEndsWithNothingToDo) {
  StartWizard("240x320");
  OpenWizard();
  ToPasswordPage("Secret");
  // Typed into the password field, which has the focus on arrival.
  Type("typed");
  TapKey("Cancel");
  EXPECT_EQ(Told(), "wizard 2");
  EXPECT_FALSE(Front());
}

TEST_F(NewCardWizard, ReturnGoesOnFromTheFirstPageEvenWithoutEncryptionAndFinishesTheFilledPasswordPage) {
  StartWizard("240x320");
  OpenWizard();
  // A refusal on Return as on Next.
  Press("Return");
  EXPECT_EQ(Messages(), "16 Card name is empty! Enter card name please.");
  CloseMessage();
  ExpectFirstPage();

  Replace(kWizardName, "Keys");
  Choose(kWizardEncryption, "None");
  // The name field takes the focus; Return there must go on without changing the name.
  Tap(Must(kWizardName)["rect"]);
  Press("Return");
  // Return turns to the password page even though None was chosen.
  ASSERT_TRUE(Eventually([&] { return Shown(kWizardPassword); }));
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Finish", "Cancel"}));
  EXPECT_TRUE(Focused(kWizardPassword));
  EXPECT_EQ(Text(kWizardName), "Keys") << "Return reached the name field";

  Type("pass");
  // The retype being empty, Return moves the focus there and no message comes.
  Press("Return");  // an empty retype field only takes the focus
  EXPECT_TRUE(Focused(kWizardRetype));
  EXPECT_EQ(Messages(), "16 Card name is empty! Enter card name please.");
  Type("pasS");
  Press("Return");
  EXPECT_EQ(Messages(),
            "16 Card name is empty! Enter card name please. | 16 Retype password does not match. Please retype !");
  CloseMessage();
  ASSERT_TRUE(Front());
  Replace(kWizardRetype, "pass");
  Press("Return");
  EXPECT_EQ(Told(), Result("Keys", "\\", kMiB, 0, "pass", 300000));
}

TEST_F(NewCardWizard, IdokChecksThePageShownAndFinishesOnEither) {
  constexpr int kCommand = 0x0111;  // WM_COMMAND
  constexpr int kIdOk = 1;
  // IDOK is posted straight to the front window, past the menu bar, whatever key it shows.
  const auto postIdok = [&] {
    Request({{"command", "post"}, {"window", Front().value()["handle"]}, {"message", kCommand}, {"wParam", kIdOk}});
  };
  StartWizard("240x320");
  OpenWizard();
  postIdok();
  EXPECT_EQ(Messages(), "16 Card name is empty! Enter card name please.");
  CloseMessage();
  // On the first page it finishes whatever the encryption, with no password.
  Replace(kWizardName, "Plain");
  postIdok();
  // On the first page IDOK finishes with the kept CAST-128 flag 1 and an empty password.
  EXPECT_EQ(Told(), Result("Plain", "\\", kMiB, 1, "", 300000));

  OpenWizard();
  ToPasswordPage("Locked");
  postIdok();
  EXPECT_EQ(Messages(), "0 Password is not set! Please set password.");
  CloseMessage();
  Type("word");
  Replace(kWizardRetype, "word");
  postIdok();
  EXPECT_EQ(Told(), Result("Locked", "\\", kMiB, 1, "word", 300000));
}

TEST_F(NewCardWizard, EachTimeOutEntryGivesItsMilliseconds) {
  // Taken out of the list's order, so each entry is found by its text.
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"1 hour", 3600000}, {"30 mins", 1800000}, {"3 hours", 10800000}, {"10 mins", 600000}, {"2 hours", 7200000},
  };
  StartWizard("240x320");
  for (const auto& [entry, milliseconds] : cases) {
    SCOPED_TRACE(entry);
    OpenWizard();
    Replace(kWizardName, "Timed");
    Choose(kWizardTimeout, entry);
    Choose(kWizardEncryption, "None");
    TapKey("Finish");
    EXPECT_EQ(Told(), Result("Timed", "\\", kMiB, 0, "", milliseconds));
  }
}

TEST_F(NewCardWizard, EachPositionGivesItsFolderAndItsOwnFreeSpaceCounts) {
  // Storage Card has 10 MiB free and the root 100 MiB.
  StartWizard("240x320", {"--position", "\\Storage Card", "--free", "\\Storage Card=" + std::to_string(10 * kMiB),
                          "--free", "\\=" + kHundredMegabytes});
  OpenWizard();
  EXPECT_EQ(Must(kWizardPosition)["items"], json({"Storage Card", "Main Memory"}));
  Choose(kWizardPosition, "Storage Card");
  // Each choice of a position asks that position's free-space folder again, after the root asked
  // on opening.
  EXPECT_EQ(FreeSpaceAsked(), "\\ | \\Storage Card");
  Replace(kWizardName, "Photos");
  Replace(kWizardSize, "11");
  TapKey("Next");
  // 11 MB is more than Storage Card's 10 MiB.
  EXPECT_EQ(Messages(), kNotEnough + "10 MB");
  CloseMessage();
  Choose(kWizardPosition, "Main Memory");
  // Going back to Main Memory asks the root again rather than reusing its first answer.
  EXPECT_EQ(FreeSpaceAsked(), "\\ | \\Storage Card | \\");
  Choose(kWizardEncryption, "None");
  TapKey("Finish");
  EXPECT_EQ(Told(), Result("Photos", "\\", 11 * kMiB, 0, "", 300000));

  OpenWizard();
  Choose(kWizardPosition, "Storage Card");
  Replace(kWizardName, "Photos");
  Replace(kWizardSize, "10");
  Choose(kWizardEncryption, "None");
  TapKey("Finish");
  // All of Storage Card's 10 MiB is accepted, and its folder ends with a backslash.
  EXPECT_EQ(Told(), Result("Photos", "\\Storage Card\\", 10 * kMiB, 0, "", 300000));
}

TEST_F(NewCardWizard, TheSpinStepsTheSizeBetweenOneAnd256AndLeavesAnEmptyFieldAlone) {
  StartWizard("240x320");
  OpenWizard();
  const struct {
    std::string typed;  // "-" keeps the field as it is
    bool up;
    std::string after;
  } steps[] = {
      {"-", true, "2"},    {"-", false, "1"},     {"-", false, "1"},  {"255", true, "256"}, {"-", true, "256"},
      {"-", false, "255"}, {"00001", true, "2"},  {"300", false, "299"}, {"", true, ""},   {"", false, ""},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.typed + (step.up ? " up" : " down"));
    if (step.typed != "-") Replace(kWizardSize, step.typed);
    TapArrow(step.up);
    EXPECT_EQ(Text(kWizardSize), step.after);
  }
  // The arrow keys in the field step it too.
  Replace(kWizardSize, "7");
  // The arrow keys step the size as the spin's arrows do.
  Press("Up");
  EXPECT_EQ(Text(kWizardSize), "8");
  Press("Down");
  Press("Down");
  EXPECT_EQ(Text(kWizardSize), "6");
  // No step brought a message.
  EXPECT_EQ(Messages(), "");
}

TEST_F(NewCardWizard, TheMeterFollowsThePasswordAtEachKeystroke) {
  StartWizard("240x320");
  OpenWizard();
  ToPasswordPage("Meter");
  const json retype = Must(kWizardRetype)["rect"];
  // The meter's row lies 39 units, times the scale, below the retype field's bottom edge.
  const int top = retype[3].get<int>() + 39 * scale_;  // the middle of the meter's row
  const int left = kContentMargin * scale_;
  // The meter spans from the content margin to the retype field's right edge in four equal
  // segments, each sampled at its centre.
  const int quarter = (retype[2].get<int>() - left) / 4;
  const auto segments = [&] {
    const Shot shot = Screenshot("meter");
    std::vector<Rgb> colours;
    for (int segment = 0; segment < 4; ++segment) {
      colours.push_back(shot.At(left + segment * quarter + quarter / 2, top));
    }
    return colours;
  };
  EXPECT_EQ(segments(), (std::vector<Rgb>{kWhite, kWhite, kWhite, kWhite}));
  Type("abc");
  EXPECT_EQ(segments(), (std::vector<Rgb>{kRed, kWhite, kWhite, kWhite}));
  Type("12345");
  // "abc12345" has eight characters with digits, which lights three segments.
  EXPECT_EQ(segments(), (std::vector<Rgb>{kRed, kOrange, kYellow, kWhite}));
  // The retype field leaves the meter alone; clearing the password removes it.
  Replace(kWizardRetype, "x");
  EXPECT_EQ(segments(), (std::vector<Rgb>{kRed, kOrange, kYellow, kWhite}));
  Replace(kWizardPassword, "");
  EXPECT_EQ(segments(), (std::vector<Rgb>{kWhite, kWhite, kWhite, kWhite}));
}

TEST_F(NewCardWizard, FieldsCallTheInputPanelAndATapOnTheBackgroundPutsItAway) {
  StartWizard("240x320");
  OpenWizard();
  Tap(Must(kWizardName)["rect"]);
  Type("Panel");
  EXPECT_TRUE(InputPanelShown());
  TapBody(kWizardName);
  // A tap on the dialog's background puts the panel away.
  EXPECT_FALSE(InputPanelShown());
  EXPECT_TRUE(Focused(kWizardName)) << "the first page keeps the focus where it was";
  TapKey("Next");
  ASSERT_TRUE(Eventually([&] { return Shown(kWizardPassword); }));
  Tap(Must(kWizardPassword)["rect"]);
  EXPECT_TRUE(InputPanelShown());
  TapBody(kWizardPassword);
  EXPECT_FALSE(InputPanelShown());
  // On the password page the background tap takes the focus from both fields.
  EXPECT_FALSE(Focused(kWizardPassword));
  EXPECT_FALSE(Focused(kWizardRetype));
  // Finish puts it away before its check.
  Tap(Must(kWizardRetype)["rect"]);
  EXPECT_TRUE(InputPanelShown());
  TapKey("Finish");
  // The panel is gone even though Finish then refuses the empty password.
  EXPECT_FALSE(InputPanelShown());
  EXPECT_EQ(Messages(), "0 Password is not set! Please set password.");
  CloseMessage();
}

TEST_F(NewCardWizard, WithoutAGivenValueTheFreeSpaceOfMainMemoryIsTheDevicesOwn) {
  const auto freeMegabytes = [&] {
    struct statvfs volume {};
    EXPECT_EQ(::statvfs(root_.c_str(), &volume), 0);
    // Free blocks times the fragment size, cut to whole MiB; f_bfree counts root's reserved blocks
    // too.
    return static_cast<std::uint64_t>(volume.f_bfree) * volume.f_frsize / kMiB;
  };
  const std::uint64_t before = freeMegabytes();
  StartWizard("240x320", {"--position", "\\Edited"});
  OpenWizard();
  Replace(kWizardName, "Measured");
  // Five characters always give NotEnoughMemory, so the message tells the measured free space
  // whatever it is.
  Replace(kWizardSize, "00001");
  TapKey("Next");
  const std::uint64_t after = freeMegabytes();
  const std::string told = Messages();
  ASSERT_EQ(told.rfind(kNotEnough, 0), 0u) << told;
  // The number after the fixed prefix is the free space the wizard measured.
  const std::uint64_t shown = std::strtoull(told.c_str() + kNotEnough.size(), nullptr, 10);
  // Other programs write to the same volume meanwhile.
  EXPECT_GE(shown + 64, std::min(before, after));
  EXPECT_LE(shown, std::max(before, after) + 64);
  CloseMessage();
}

// ---- Pictures and rotation -------------------------------------------------------------------

TEST_F(NewCardWizard, BothPagesLookAsTheyShouldOnEachScreen) {
  // Scale 1, scale 2 and landscape, each in a new probe.
  for (const char* screen : {"240x320", "480x640", "320x240"}) {
    SCOPED_TRACE(screen);
    StartWizard(screen);
    OpenWizard();
    Replace(kWizardName, "Photos");
    // The background tap puts the input panel away before the picture.
    TapBody(kWizardName);  // in landscape the input panel covers the lower rows
    Choose(kWizardTimeout, "30 mins");
    CompareWithReference("new-card");
    TapKey("Next");
    ASSERT_TRUE(Eventually([&] { return Shown(kWizardPassword); }));
    Type("abc12345");
    Replace(kWizardRetype, "abc12345");
    TapBody(kWizardPassword);
    CompareWithReference("new-card-password");
    TapKey("Cancel");
    EXPECT_EQ(Told(), "wizard 2");
  }
}

TEST_F(NewCardWizard, ARotationMovesTheControlsOfEitherPageAndKeepsWhatWasTyped) {
  StartWizard("240x320");
  OpenWizard();
  Replace(kWizardName, "Turned");
  const auto rightEdges = [&](std::initializer_list<int> ids) {
    std::vector<int> edges;
    for (int id : ids) edges.push_back(Must(id)["rect"][2].get<int>());
    return edges;
  };
  // In portrait each of these fields ends at x 234; after the rotation at 314.
  EXPECT_EQ(rightEdges({kWizardName, kWizardPosition, kWizardTimeout}), (std::vector<int>{234, 234, 234}));
  Request({{"command", "rotate"}});
  EXPECT_EQ(rightEdges({kWizardName, kWizardPosition, kWizardTimeout}), (std::vector<int>{314, 314, 314}));
  EXPECT_EQ(Text(kWizardName), "Turned");
  // The spin stays at the size field's right end.
  EXPECT_EQ(Must(kWizardSpin)["rect"][0], Must(kWizardSize)["rect"][2]);
  TapKey("Next");
  ASSERT_TRUE(Eventually([&] { return Shown(kWizardPassword); }));
  EXPECT_EQ(rightEdges({kWizardPassword, kWizardRetype}), (std::vector<int>{314, 314}));
  Type("round");
  Request({{"command", "rotate"}});
  // Rotating back on the password page moves its fields and keeps the five typed characters.
  EXPECT_EQ(rightEdges({kWizardPassword, kWizardRetype}), (std::vector<int>{234, 234}));
  EXPECT_EQ(Must(kWizardPassword)["textLength"], 5);
  for (int id : kFirstPageControls) EXPECT_FALSE(Shown(id)) << id;
  Replace(kWizardRetype, "round");
  TapKey("Finish");
  // The name typed before both rotations reaches the request with the kept CAST-128 flag 1.
  EXPECT_EQ(Told(), Result("Turned", "\\", kMiB, 1, "round", 300000));
}

}  // namespace
}  // namespace card_edit_test
