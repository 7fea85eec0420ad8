// The change-password dialog over a real key file: each fault told in its order with the focus
// where the user acts, the rewrite and its failure, Cancel, the Return key and the strength
// meter. The expected texts are written out here rather than taken from the engine's
// constants, so a changed message fails a test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/carddialogs/CardEditDialogFixture.h"

namespace card_edit_test {
namespace {

// One Done after changing a field (0: none) to a text; the message it brings and the field
// that has the focus afterwards (0: none of the three).
struct DoneStep {
  int field;
  std::string text;
  std::string message;
  int focusAfter;
};

TEST_F(CardEditDialogs, ChangePasswordTellsEachFaultInItsOrderAndPutsTheFocusWhereTheUserActs) {
  Start("240x320");
  Open(kOpenChangePassword);
  EXPECT_TRUE(Focused(kOldField));  // ready for typing at once
  const DoneStep steps[] = {
      // All three empty: only the first fault is told.
      {0, "", "48 You must enter old password!", kOldField},
      {kOldField, "wrong", "48 Please enter new password!", kNewField},
      {kNewField, kNewPassword, "48 Please retype new password!", kRetypeField},
      // A wrong old password and a mismatching retype: the old password is checked first.
      {kRetypeField, "mismatch", "16 Old Password is not valid!", kOldField},
      {kOldField, kOldPassword, "16 Retype password does not match!", 0},
  };
  std::string told;
  for (const DoneStep& step : steps) {
    SCOPED_TRACE(step.message);
    if (step.field != 0) Replace(step.field, step.text);
    TapKey("Done");
    told += (told.empty() ? "" : " | ") + step.message;
    EXPECT_EQ(Messages(), told);  // this one message, no other
    CloseMessage();
    ASSERT_TRUE(Front());  // the dialog stays, with what was typed
    for (int field : {kOldField, kNewField, kRetypeField}) EXPECT_EQ(Focused(field), field == step.focusAfter) << field;
    EXPECT_EQ(Told(), "ready");
  }
  EXPECT_EQ(Must(kOldField)["textLength"], 10);
  EXPECT_TRUE(Opens(kOldPassword));  // no refusal touched the key file

  Replace(kRetypeField, kNewPassword);
  TapKey("Done");
  EXPECT_EQ(Messages(), told + " | 64 Password is changed!");
  CloseMessage();
  EXPECT_EQ(Told(), "change 1");
  EXPECT_FALSE(Front());
  EXPECT_TRUE(Opens(kNewPassword));
  EXPECT_FALSE(Opens(kOldPassword));
}

TEST_F(CardEditDialogs, AFailedRewriteIsToldOnceClosesTheDialogAndTheOldPasswordStillOpens) {
  // The key file is replaced through a file of this name beside it; a folder there makes the
  // rewrite fail for any user, root included.
  fs::create_directory(HostKeyFile().string() + ".new");
  const std::string before = KeyFileBytes();
  Start("240x320");
  Open(kOpenChangePassword);
  Type(kOldPassword);
  Replace(kNewField, kNewPassword);
  Replace(kRetypeField, kNewPassword);
  TapKey("Done");
  EXPECT_EQ(Messages(), "16 Changing password is failed!");
  CloseMessage();
  EXPECT_EQ(Told(), "change 1");
  EXPECT_EQ(KeyFileBytes(), before);
  EXPECT_TRUE(Opens(kOldPassword));
  EXPECT_FALSE(Opens(kNewPassword));
}

TEST_F(CardEditDialogs, CancelChangesNothingAfterEveryFieldWasFilled) {
  const std::string before = KeyFileBytes();
  Start("240x320");
  Open(kOpenChangePassword);
  Type(kOldPassword);
  Replace(kNewField, kNewPassword);
  Replace(kRetypeField, kNewPassword);
  TapKey("Cancel");
  EXPECT_EQ(Told(), "change 2");
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(KeyFileBytes(), before);
  // Escape, the hardware cancel key, is Cancel too.
  Open(kOpenChangePassword);
  Type(kOldPassword);
  Press("Escape");
  EXPECT_EQ(Told(), "change 2");
  EXPECT_EQ(KeyFileBytes(), before);
}

TEST_F(CardEditDialogs, ReturnFillsTheNewPasswordFieldsFirstThenRunsDone) {
  Start("240x320");
  Open(kOpenChangePassword);
  // Everything empty: Return goes to the new password, and the empty old one is left to Done.
  Press("Return");
  EXPECT_TRUE(Focused(kNewField));
  Type(kNewPassword);
  Press("Return");
  EXPECT_TRUE(Focused(kRetypeField));
  Type(kNewPassword);
  Press("Return");
  EXPECT_EQ(Messages(), "48 You must enter old password!");
  CloseMessage();
  EXPECT_TRUE(Focused(kOldField));
  Type(kOldPassword);
  Press("Return");
  EXPECT_EQ(Messages(), "48 You must enter old password! | 64 Password is changed!");
  CloseMessage();
  EXPECT_EQ(Told(), "change 1");
  EXPECT_TRUE(Opens(kNewPassword));
}

TEST_F(CardEditDialogs, TheMeterFollowsTheNewPasswordFieldOnly) {
  Start("240x320");
  Open(kOpenChangePassword);
  const json retype = Must(kRetypeField)["rect"];
  const int s = scale_;
  const int left = kContentMargin * s;
  const int width = retype[2].get<int>() - left;
  const int y = retype[3].get<int>() + 39 * s;  // the middle of the meter
  const auto segments = [&](const Shot& shot) {
    std::vector<Rgb> colours;
    for (int k = 0; k < 4; ++k) colours.push_back(shot.At(left + (2 * k + 1) * width / 8, y));
    return colours;
  };
  // Nothing rated yet; the other fields never touch the meter.
  EXPECT_EQ(segments(Screenshot("meter-none")), std::vector<Rgb>(4, kWhite));
  Type("abc");
  EXPECT_EQ(segments(Screenshot("meter-old")), std::vector<Rgb>(4, kWhite));
  Replace(kNewField, "abc");
  EXPECT_EQ(segments(Screenshot("meter-weak")), (std::vector<Rgb>{kRed, kWhite, kWhite, kWhite}));
  Type("12345");  // 8 characters with a digit: "Strong"
  EXPECT_EQ(segments(Screenshot("meter-strong")), (std::vector<Rgb>{kRed, kOrange, kYellow, kWhite}));
  Replace(kRetypeField, "x");
  EXPECT_EQ(segments(Screenshot("meter-retype")), (std::vector<Rgb>{kRed, kOrange, kYellow, kWhite}));
  Replace(kNewField, "");
  EXPECT_EQ(segments(Screenshot("meter-cleared")), std::vector<Rgb>(4, kWhite));
}

}  // namespace
}  // namespace card_edit_test
