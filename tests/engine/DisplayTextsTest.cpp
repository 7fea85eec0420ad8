/*
 * Pins the four byte-count formatters and the two creation formatters to their exact texts at each
 * unit boundary, in a table of formatter functions.
 */
#include "engine/DisplayTexts.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace engine;

// variant only labels a failure message; text holds whichever formatter the row tests.
struct Case {
  const char* variant;
  std::function<std::u16string(std::uint32_t)> text;
  std::uint32_t bytes;
  std::u16string_view expected;
};

TEST(DisplayTexts, EveryVariantAtItsBoundaries) {
  // Header texts drop the part below a whole unit, so 1048575 bytes shows 1023.0 KB and 4294967295
  // shows 3.0 GB, and they switch unit at exactly 1024; mounted texts keep one rounded decimal,
  // 1024.0 KB and 4.0 GB for the same counts, and switch only above 1024 of a unit.
  const Case cases[] = {
      {"header used", HeaderUsedText, 0, u"0.0 KB"},
      {"header used", HeaderUsedText, 1023, u"0.0 KB"},
      {"header used", HeaderUsedText, 1024, u"1.0 KB"},
      {"header used", HeaderUsedText, 1048575, u"1023.0 KB"},
      {"header used", HeaderUsedText, 1048576, u"1.0 MB"},
      {"header used", HeaderUsedText, 1073741823, u"1023.0 MB"},
      {"header used", HeaderUsedText, 1073741824, u"1.0 GB"},
      {"header used", HeaderUsedText, 4294967295u, u"3.0 GB"},

      {"header size", HeaderSizeText, 0, u"0.0 MB"},
      {"header size", HeaderSizeText, 1048575, u"0.0 MB"},
      {"header size", HeaderSizeText, 268435456, u"256.0 MB"},
      {"header size", HeaderSizeText, 268436480, u"256.0 MB"},  // storage card: size + 1024
      {"header size", HeaderSizeText, 1073741823, u"1023.0 MB"},
      {"header size", HeaderSizeText, 1073741824, u"1.0 GB"},

      {"mounted size", MountedSizeText, 268435456, u"256.0 MB"},
      {"mounted size", MountedSizeText, 268436480, u"256.0 MB"},
      {"mounted size", MountedSizeText, 1073741824, u"1024.0 MB"},
      {"mounted size", MountedSizeText, 1073741825, u"1.0 GB"},

      {"mounted used", MountedUsedText, 0, u"0.0 KB"},
      {"mounted used", MountedUsedText, 1536, u"1.5 KB"},
      {"mounted used", MountedUsedText, 1048575, u"1024.0 KB"},
      {"mounted used", MountedUsedText, 1048576, u"1.0 MB"},
      {"mounted used", MountedUsedText, 12897485, u"12.3 MB"},
      {"mounted used", MountedUsedText, 1073741824, u"1024.0 MB"},
      {"mounted used", MountedUsedText, 1073741825, u"1.0 GB"},
      {"mounted used", MountedUsedText, 4294967295u, u"4.0 GB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text(c.bytes), c.expected) << c.variant << " of " << c.bytes;
  }
}

TEST(DisplayTexts, CreationTextsFollowTheRequestedUnit) {
  EXPECT_EQ(CreationSizeText(268435456, u"MB"), u"256.0 MB");
  EXPECT_EQ(CreationSizeText(1048576, u"MB"), u"1.0 MB");
  EXPECT_EQ(CreationSizeText(1073741824, u"GB"), u"1.0 GB");
  EXPECT_EQ(CreationSizeText(1073741824, u"MB"), u"1024.0 MB");
  // The unit must match exactly: lowercase or an unknown unit gives an empty text.
  EXPECT_EQ(CreationSizeText(1048576, u"mb"), u"");
  EXPECT_EQ(CreationSizeText(1048576, u"KB"), u"");
  EXPECT_EQ(CreationUsedText(), u"0.0 KB");
}

}  // namespace
