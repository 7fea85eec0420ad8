// The card properties dialog: the preselected time-out, a mounted card, the password flag, each
// name refusal and what is accepted, the chosen time-out in milliseconds, the Return key, the
// change-password dialog run from it, and pictures of both dialogs on each screen compared
// loosely with reference pictures beside this file (VELNOR_UPDATE_REFERENCE=1 rewrites them).
// The expected texts are written out here rather than taken from the engine's constants.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/carddialogs/CardEditDialogFixture.h"

namespace card_edit_test {
namespace {

// Start runs once per case with the card's time-out in milliseconds, and the list must select the
// matching entry; for example, 3600000 ms is 60 minutes, expected at index 4 as "1 hour".
TEST_F(CardEditDialogs, PropertiesPreselectTheCardsTimeOut) {
  const struct {
    std::uint32_t timeout;
    int selection;
    const char* entry;
  } cases[] = {{300000, 0, "5 mins"}, {3600000, 4, "1 hour"}, {10800000, 6, "3 hours"}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.entry);
    CardArguments card;
    card.timeout = test.timeout;
    Start("240x320", card);
    Open(kOpenProperties);
    const json list = Must(kTimeoutList);
    EXPECT_EQ(list["selection"], test.selection);
    // The size check comes before the lookup by index, so a short list fails here rather than
    // reading past its end; index 6 needs all seven entries.
    ASSERT_EQ(list["items"].size(), 7u);
    EXPECT_EQ(list["items"][test.selection], test.entry);
    EXPECT_EQ(list["enabled"], true);
    EXPECT_EQ(Must(kNameField)["text"], "Vault");
    EXPECT_EQ(Must(kNameField)["enabled"], true);
    TapKey("Cancel");
    // Cancel answers code 2 with an empty name and a zero time-out, whatever the card held.
    EXPECT_EQ(Told(), "properties 2 [] 0");
  }
}

// A mounted card locks the name field and the time-out list but leaves the password button usable.
// Done then answers code 1 with the card's own name and time-out.
TEST_F(CardEditDialogs, AMountedCardCannotBeRenamedOrRetimedAndDoneAnswersItUnchanged) {
  CardArguments card;
  card.mounted = true;
  card.timeout = 3600000;
  Start("240x320", card);
  Open(kOpenProperties);
  EXPECT_EQ(Must(kNameField)["enabled"], false);
  EXPECT_EQ(Must(kTimeoutList)["enabled"], false);
  EXPECT_EQ(Must(kPasswordButton)["enabled"], true);
  TapKey("Done");
  EXPECT_EQ(Told(), "properties 1 [Vault] 3600000");
  EXPECT_EQ(Messages(), "");
}

TEST_F(CardEditDialogs, ThePasswordFlagChoosesTheEncryptionTextAndTheButton) {
  // Both flag values run in one test, so each side of the choice is checked against the other.
  for (const std::uint32_t passwordRequired : {1u, 0u}) {
    SCOPED_TRACE(passwordRequired);
    CardArguments card;
    card.passwordRequired = passwordRequired;
    Start("240x320", card);
    Open(kOpenProperties);
    const json button = Must(kPasswordButton);
    EXPECT_EQ(button["text"], "Change Password");
    // The caption is the same either way; only the enabled state follows the flag.
    EXPECT_EQ(button["enabled"], passwordRequired != 0);
    // The encryption row lies between the button's row and the list's; "CAST-128" is far wider
    // in bold than "None".
    const json list = Must(kTimeoutList)["rect"];
    const int left = button["rect"][0].get<int>();
    const int top = button["rect"][3].get<int>();
    const int bottom = list[1].get<int>();
    const Shot shot = Screenshot("encryption");
    // Counts dark pixels in a strip 30 units wide at the button's left edge, between the button's
    // bottom and the list's top. The threshold grows with the square of the scale because the area
    // grows on both axes: at scale 2 it needs more than 80.
    EXPECT_GT(shot.CountDark(left, top, left + 30 * scale_, bottom), 20 * scale_ * scale_);
    if (passwordRequired != 0) {
      // The strip from 35 to 70 units in only gets ink from the wider text, so without a password
      // it must hold no dark pixel at all.
      EXPECT_GT(shot.CountDark(left + 35 * scale_, top, left + 70 * scale_, bottom), 20 * scale_ * scale_);
    } else {
      EXPECT_EQ(shot.CountDark(left + 35 * scale_, top, left + 70 * scale_, bottom), 0);
    }
    TapKey("Cancel");
  }
}

// A listed card "Photos" with its file, and a folder named kRootFolder under the root, make both
// names taken before the dialog opens.
TEST_F(CardEditDialogs, EachNameRefusalIsToldAndTheDialogKeepsTheTypedName) {
  MakeCardFile(kPhotosFile, 0);
  ASSERT_TRUE(store.AddCardToList(u"Photos", kPhotosFile));
  fs::create_directory(root_ / kRootFolder);
  // The refusals follow the typed text as it is trimmed. A space, 50 letters, "x" and a space trim
  // to 51 characters, so they are too long. " photos" trims to a listed name that differs only in
  // case, and "all" gets its own message.
  const struct {
    std::string typed;
    std::string message;
  } cases[] = {
      {"", "Card name is empty! Enter card name please."},
      {"   ", "Card name is empty! Enter card name please."},
      {std::string(51, 'a'), "Card name is too long! Please re-enter card name please."},
      {" " + std::string(50, 'a') + "x ", "Card name is too long! Please re-enter card name please."},
      {"a\\b", "Card name must not contain special characters."},
      {"a/b", "Card name must not contain special characters."},
      {"a:b", "Card name must not contain special characters."},
      {"a?b", "Card name must not contain special characters."},
      {"a*b", "Card name must not contain special characters."},
      {"a'b", "Card name must not contain special characters."},
      {"a\"b", "Card name must not contain special characters."},
      {"a(b", "Card name must not contain special characters."},
      {"a)b", "Card name must not contain special characters."},
      {"a|b", "Card name must not contain special characters."},
      {"all", "A card name has 1 to 50 characters, none of \\ / : * ? \" < > |, and is neither \"Velnor\" nor \"all\"."},
      {"Photos", "This name is existing, please choose another name."},
      {" photos", "This name is existing, please choose another name."},
      {kRootFolder, "This name is existing, please choose another name."},
  };
  Start("240x320");
  Open(kOpenProperties);
  std::string told;
  for (const auto& test : cases) {
    SCOPED_TRACE("[" + test.typed + "]");
    Replace(kNameField, test.typed);
    TapKey("Done");
    // Messages builds up the probe's list, each entry with its leading 16, joined by " | ".
    told += (told.empty() ? "16 " : " | 16 ") + test.message;
    EXPECT_EQ(Messages(), told);
    CloseMessage();
    // After the box closes, the dialog must still be in front, and the field keeps exactly what
    // was typed, spaces included.
    ASSERT_TRUE(Front());
    EXPECT_EQ(Must(kNameField)["text"], test.typed);
  }
  // No refusal closed the dialog, so the probe still reports ready.
  EXPECT_EQ(Told(), "ready");
}

// The name is accepted when it is the card's own, when it is listed without a card file, or when
// it is padded with spaces, which are trimmed from the answer.
TEST_F(CardEditDialogs, PropertiesAcceptTheOwnNameAFreedNameAndATrimmedOne) {
  // Listed, but its card file is gone: the name is free again.
  ASSERT_TRUE(store.AddCardToList(u"Gone", kGoneFile));
  const struct {
    std::string typed;
    std::string told;
  } cases[] = {
      {"Vault", "properties 1 [Vault] 300000"},
      {"Gone", "properties 1 [Gone] 300000"},
      {"  Fresh Name ", "properties 1 [Fresh Name] 300000"},
  };
  Start("240x320");
  // Start runs once; each Done closes the dialog, so every case opens it again.
  for (const auto& test : cases) {
    SCOPED_TRACE(test.typed);
    Open(kOpenProperties);
    Replace(kNameField, test.typed);
    TapKey("Done");
    EXPECT_EQ(Told(), test.told);
    EXPECT_FALSE(Front());
  }
  EXPECT_EQ(Messages(), "");
}

TEST_F(CardEditDialogs, TheChosenTimeOutIsAnsweredInMilliseconds) {
  const struct {
    const char* entry;
    std::uint32_t milliseconds;
  } cases[] = {{"2 hours", 7200000}, {"15 mins", 900000}, {"1 hour", 3600000}, {"5 mins", 300000}};
  // The card starts at 1800000 ms, which matches none of the cases, and each case changes the
  // choice left by the one before.
  CardArguments card;
  card.timeout = 1800000;
  Start("240x320", card);
  for (const auto& test : cases) {
    SCOPED_TRACE(test.entry);
    Open(kOpenProperties);
    // Tapping the list opens a ComboLBox drop-down; the wanted entry is found by its text and
    // tapped by its rectangle.
    Tap(Must(kTimeoutList)["rect"]);
    const auto popup = FindInTree(Tree(), [](const json& w) { return w["class"] == "ComboLBox"; });
    ASSERT_TRUE(popup);
    std::optional<json> item;
    for (const json& entry : (*popup)["items"]) {
      if (entry["text"] == test.entry) item = entry;
    }
    ASSERT_TRUE(item && item->contains("rect"));
    Tap((*item)["rect"]);
    TapKey("Done");
    // The answer is the entry's time in milliseconds, for example "2 hours" gives 2 × 3600000 =
    // 7200000.
    EXPECT_EQ(Told(), "properties 1 [Vault] " + std::to_string(test.milliseconds));
  }
}

TEST_F(CardEditDialogs, ReturnInThePropertiesDoesNothing) {
  Start("240x320");
  Open(kOpenProperties);
  Tap(Must(kNameField)["rect"]);
  Type("X");
  ASSERT_TRUE(Focused(kNameField));
  // Return neither closes the dialog nor checks the name: focus and the text "VaultX" stay, and
  // nothing is reported.
  Press("Return");
  ASSERT_TRUE(Front());
  EXPECT_TRUE(Focused(kNameField));
  EXPECT_EQ(Must(kNameField)["text"], "VaultX");
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(Told(), "ready");
}

TEST_F(CardEditDialogs, ChangePasswordFromThePropertiesWorksOnTheCardAndComesBack) {
  Start("240x320");
  Open(kOpenProperties);
  // The handle tells the properties window apart from the change-password window that opens over
  // it, and shows afterwards that the same window came back.
  const std::string propertiesHandle = Front().value()["handle"];
  Tap(Must(kPasswordButton)["rect"]);
  ASSERT_TRUE(Eventually([&] { return Control(kOldField).has_value(); }));
  EXPECT_NE(Front().value()["handle"], propertiesHandle);
  Type(kOldPassword);
  Replace(kNewField, kNewPassword);
  Replace(kRetypeField, kNewPassword);
  TapKey("Done");
  EXPECT_EQ(Messages(), "64 Password is changed!");
  CloseMessage();
  // Back in the properties, as they were.
  ASSERT_TRUE(Front());
  EXPECT_EQ(Front().value()["handle"], propertiesHandle);
  EXPECT_EQ(Must(kNameField)["text"], "Vault");
  EXPECT_EQ(Told(), "ready");
  // The new password is checked against the card itself, not only against the message.
  EXPECT_TRUE(Opens(kNewPassword));
  TapKey("Cancel");
  EXPECT_EQ(Told(), "properties 2 [] 0");
}

// ---- Pictures ------------------------------------------------------------------------------------

TEST_F(CardEditDialogs, BothDialogsLookAsTheyShouldOnEachScreen) {
  for (const char* screen : {"240x320", "480x640", "320x240"}) {
    SCOPED_TRACE(screen);
    CardArguments card;
    card.timeout = 3600000;
    Start(screen, card);
    Open(kOpenProperties);
    TapBody(kNameField);
    CompareWithReference("card-properties");
    Tap(Must(kPasswordButton)["rect"]);
    ASSERT_TRUE(Eventually([&] { return Control(kOldField).has_value(); }));
    Type("old");
    Replace(kNewField, "abc12345");
    TapBody(kOldField);
    // Focus has left the new-password field before the picture is taken.
    EXPECT_FALSE(Focused(kNewField));
    CompareWithReference("change-password");
    // The first Cancel closes the change-password dialog and the second closes the properties,
    // which then answer code 2.
    TapKey("Cancel");
    TapKey("Cancel");
    EXPECT_EQ(Told(), "properties 2 [] 0");
  }
}

}  // namespace
}  // namespace card_edit_test
