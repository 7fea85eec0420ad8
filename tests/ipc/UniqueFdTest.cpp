// The one descriptor owner: closes exactly once, hands over on move and release, and never
// closes a number it no longer holds.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "platform/core/UniqueFd.h"

namespace {

using platform::UniqueFd;

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int OpenNull() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(UniqueFd, ClosesWhatItHoldsOnceAtTheEnd) {
  int fd = -1;
  {
    const UniqueFd owner(OpenNull());
    fd = owner.get();
    ASSERT_TRUE(owner.valid());
    ASSERT_TRUE(static_cast<bool>(owner));
    EXPECT_TRUE(IsOpen(fd));
  }
  EXPECT_FALSE(IsOpen(fd));
}

TEST(UniqueFd, AFailedOpenHoldsNothing) {
  const UniqueFd failed(::open("/nonexistent/file", O_RDONLY));
  EXPECT_FALSE(failed.valid());
  EXPECT_EQ(failed.get(), -1);
  EXPECT_FALSE(UniqueFd().valid());
}

TEST(UniqueFd, MovingHandsTheDescriptorOverAndClosesTheTargetsOwn) {
  UniqueFd first(OpenNull());
  UniqueFd second(OpenNull());
  const int kept = first.get();
  const int replaced = second.get();
  second = std::move(first);
  EXPECT_FALSE(first.valid());  // NOLINT: the moved-from state is part of the contract
  EXPECT_EQ(second.get(), kept);
  EXPECT_FALSE(IsOpen(replaced));
  EXPECT_TRUE(IsOpen(kept));
  UniqueFd third(std::move(second));
  EXPECT_EQ(third.get(), kept);
  EXPECT_FALSE(second.valid());  // NOLINT
  EXPECT_TRUE(IsOpen(kept));
}

TEST(UniqueFd, ReleaseGivesUpOwnershipAndResetClosesAndTakesAnother) {
  UniqueFd owner(OpenNull());
  const int released = owner.release();
  EXPECT_FALSE(owner.valid());
  owner.reset();
  EXPECT_TRUE(IsOpen(released)) << "a released descriptor was closed";
  owner.reset(released);
  EXPECT_EQ(owner.get(), released);
  const int next = OpenNull();
  owner.reset(next);
  EXPECT_FALSE(IsOpen(released));
  EXPECT_TRUE(IsOpen(next));
  // Taking the number it already holds must not close it.
  owner.reset(next);
  EXPECT_TRUE(IsOpen(next));
}

}  // namespace
