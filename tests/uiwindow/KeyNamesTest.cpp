/*
 * Checks VirtualKeyFromName: names match regardless of case, F1 maps to VK_APP1 and app4 to
 * VK_APP4, letters map to their upper-case code and digits to themselves, while empty, unknown,
 * longer or punctuation names give nothing.
 */
#include "platform/ui/automation/KeyNames.h"

#include <gtest/gtest.h>

#include "platform/ui/window/Messages.h"

namespace platform {
namespace {

struct KeyNameCase {
  const char* name;
  std::optional<UINT> key;
};

TEST(KeyNames, NamesLettersAndDigitsMapToVirtualKeys) {
  const KeyNameCase cases[] = {
      {"Return", VK_RETURN}, {"enter", VK_RETURN}, {"ESC", VK_ESCAPE}, {"Left", VK_LEFT},
      {"F1", VK_APP1},       {"app4", VK_APP4},    {"a", 'A'},         {"Z", 'Z'},
      {"7", '7'},            {"", std::nullopt},   {"F5", std::nullopt}, {"Returns", std::nullopt},
      {"?", std::nullopt},
  };
  for (const KeyNameCase& entry : cases) {
    EXPECT_EQ(VirtualKeyFromName(entry.name), entry.key) << '"' << entry.name << '"';
  }
}

}  // namespace
}  // namespace platform
