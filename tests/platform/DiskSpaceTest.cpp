/*
 * Checks that GetDiskFreeSpaceEx reports consistent totals for the volume under a device folder,
 * and that a path it cannot use sets the last error instead.
 */
#include "platform/files/DiskSpace.h"

#include <gtest/gtest.h>

#include "platform/core/Win32Errors.h"
#include "platform/files/FileOperations.h"
#include "tests/support/TempDevice.h"

namespace {

TEST(DiskSpace, MeasuresTheVolumeUnderAFolder) {
  testing_support::TempDevice temp;
  ASSERT_TRUE(platform::CreateDirectory(temp.device(), u"\\Cards"));
  // The lower-case spelling checks that the folder created above is found regardless of case.
  for (std::u16string_view path : {u"\\", u"\\Cards", u"\\cards"}) {
    const auto space = platform::GetDiskFreeSpaceEx(temp.device(), path);
    ASSERT_TRUE(space.has_value());
    EXPECT_GT(space->totalBytes, 0u);
    EXPECT_LE(space->totalFreeBytes, space->totalBytes);
    EXPECT_LE(space->freeBytesAvailable, space->totalFreeBytes);
  }
}

TEST(DiskSpace, RefusedAndMissingPathsFailWithTheirError) {
  testing_support::TempDevice temp;
  struct Case {
    std::u16string_view path;
    std::uint32_t error;
  };
  for (const Case& entry : {Case{u"\\..\\..", platform::ERROR_INVALID_NAME}, Case{u"\\Nowhere", platform::ERROR_FILE_NOT_FOUND}}) {
    // Clearing the last error first shows that the failing call itself set the code: a path
    // leaving root gives an invalid name, and a missing one gives file not found.
    platform::SetLastError(0);
    EXPECT_FALSE(platform::GetDiskFreeSpaceEx(temp.device(), entry.path).has_value());
    EXPECT_EQ(platform::GetLastError(), entry.error);
  }
}

}  // namespace
