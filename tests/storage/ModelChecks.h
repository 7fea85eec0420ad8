// The checks a model run makes of each answer, shared by its files.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/core/Text.h"
#include "tests/storage/ModelSupport.h"

namespace storage_test::model::checks {

inline constexpr std::size_t kMaxFileBytes = 48 * 1024;  // what random writes and truncations reach

inline std::string Where(int step, const char* what, const std::u16string& path) {
  return "step " + std::to_string(step) + " " + what + " " + platform::Utf16ToUtf8(path);
}

// Checks an answer: success, unless `expected` names the error it must be. NoSpace also passes
// where `mayLackSpace` (instead of success), and `tolerated` (an error the model cannot foresee)
// in any case. True when it succeeded as the model expects.
template <typename T>
bool Outcome(const Result<T>& ours, std::optional<StorageError> expected, bool mayLackSpace, int step, const char* what,
             const std::u16string& path, std::optional<StorageError> tolerated = std::nullopt) {
  if (!ours.ok() && tolerated && ours.error() == *tolerated) return false;
  if (!ours.ok() && !expected && mayLackSpace && ours.error() == StorageError::NoSpace) return false;
  if (expected) {
    EXPECT_FALSE(ours.ok()) << Where(step, what, path) << ": expected " << Describe(*expected);
    if (!ours.ok()) {
      EXPECT_EQ(ours.error(), *expected) << Where(step, what, path);
    }
    return false;
  }
  EXPECT_TRUE(ours.ok()) << Where(step, what, path) << ": " << (ours.ok() ? "" : Describe(ours.error()));
  return ours.ok();
}

// The path of the file holding `content`, or nothing.
std::optional<std::vector<std::u16string>> PathOf(const Node& root, const Content* content);

}  // namespace storage_test::model::checks
