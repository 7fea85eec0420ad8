/*
 * Tests the Win32-style primitives: Event wait results under automatic and manual reset, a
 * re-entrant CriticalSection, a last error kept per thread and a millisecond tick count.
 */
#include "platform/core/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/core/Clock.h"
#include "platform/core/Win32Errors.h"

namespace {

using platform::Event;

TEST(Event, AutomaticResetReleasesOneWaitAndClears) {
  // Constructed already set; the first zero-timeout wait consumes the signal, so the second times
  // out.
  Event event(Event::Reset::Automatic, true);
  EXPECT_EQ(event.Wait(0), platform::WAIT_OBJECT_0);
  EXPECT_EQ(event.Wait(0), platform::WAIT_TIMEOUT);
}

TEST(Event, ManualResetStaysSetUntilReset) {
  Event event(Event::Reset::Manual);
  EXPECT_EQ(event.Wait(10), platform::WAIT_TIMEOUT);
  event.Set();
  EXPECT_EQ(event.Wait(0), platform::WAIT_OBJECT_0);
  EXPECT_EQ(event.Wait(0), platform::WAIT_OBJECT_0);
  // Waits leave a manual event set; only ResetEvent clears it.
  event.ResetEvent();
  EXPECT_EQ(event.Wait(0), platform::WAIT_TIMEOUT);
}

TEST(Event, SetFromAnotherThreadWakesTheWaiter) {
  Event event(Event::Reset::Automatic);
  std::thread setter([&] {
    platform::Sleep(20);
    event.Set();
  });
  // The infinite wait returns once the other thread sets the event about 20 ms later.
  EXPECT_EQ(event.Wait(platform::INFINITE), platform::WAIT_OBJECT_0);
  setter.join();
}

TEST(CriticalSection, IsReentrantForItsOwnerAndExcludesOthers) {
  platform::CriticalSection section;
  std::lock_guard outer(section);
  std::lock_guard inner(section);  // would deadlock if not re-entrant
  std::atomic<bool> otherGotIt{true};
  // try_lock from another thread must fail while this thread holds the section twice.
  std::thread other([&] { otherGotIt = section.try_lock(); });
  other.join();
  EXPECT_FALSE(otherGotIt);
}

TEST(LastError, IsKeptPerThread) {
  platform::SetLastError(platform::ERROR_ACCESS_DENIED);
  std::thread other([] { platform::SetLastError(platform::ERROR_INVALID_HANDLE); });
  other.join();
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_ACCESS_DENIED);
}

TEST(TickCount, AdvancesWithTime) {
  const std::uint32_t before = platform::GetTickCount();
  platform::Sleep(30);
  // Subtracting in uint32_t keeps the difference right across a wraparound of the count.
  EXPECT_GE(static_cast<std::uint32_t>(platform::GetTickCount() - before), 25u);
}

}  // namespace
