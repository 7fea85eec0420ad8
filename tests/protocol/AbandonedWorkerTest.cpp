// Workers that outlived their time limit when the protocol goes: a driver or a device host that
// never answers must not hold up the program's exit, and the worker that answers after all must
// still find everything it touches. Built with the protocol's own source under the address
// sanitizer, which reports any freed state that such a worker reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/MountProtocol.h"
#include "platform/registry/Registry.h"
#include "tests/support/TempDevice.h"

namespace {

using namespace std::chrono_literals;

constexpr std::u16string_view kInstallFolder = u"\\Program Files\\Velnor\\";
constexpr std::uint32_t kLateHandle = 77;
// Only a guard against hanging the run: a destruction that keeps to its bound is far inside it.
constexpr auto kGuard = 60s;

// What the test sees of the device manager, which itself belongs to the protocol and its
// workers: the test keeps no share of it, so a worker reaching it after it was freed is caught.
class Gate {
 public:
  // Called by the device manager: blocks until Open.
  void Enter() {
    std::unique_lock lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void RecordDeactivation(std::uint32_t handle) {
    std::lock_guard lock(mutex_);
    deactivated_.push_back(handle);
    changed_.notify_all();
  }
  void RecordDestroyed() {
    std::lock_guard lock(mutex_);
    destroyed_ = true;
    changed_.notify_all();
  }

  bool WaitEntered() { return WaitFor([this] { return entered_; }); }
  bool WaitDeactivated(std::uint32_t handle) {
    return WaitFor([this, handle] { return std::ranges::find(deactivated_, handle) != deactivated_.end(); });
  }
  bool WaitDestroyed() { return WaitFor([this] { return destroyed_; }); }

 private:
  template <typename Condition>
  bool WaitFor(Condition condition) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kGuard, condition);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;                  // guarded by mutex_
  bool open_ = false;                     // guarded by mutex_
  bool destroyed_ = false;                // guarded by mutex_
  std::vector<std::uint32_t> deactivated_;  // guarded by mutex_
};

enum class Stuck { Activation, Deactivation };

// A device manager whose activation or deactivation does not return until the gate opens.
class StuckDeviceManager : public engine::DeviceManager {
 public:
  StuckDeviceManager(std::shared_ptr<Gate> gate, Stuck stuck) : gate_(std::move(gate)), stuck_(stuck) {}
  ~StuckDeviceManager() override { gate_->RecordDestroyed(); }

  std::uint32_t ActivateDevice(std::u16string_view) override {
    if (stuck_ == Stuck::Activation) gate_->Enter();
    return kLateHandle;
  }
  bool DeactivateDevice(std::uint32_t handle) override {
    if (stuck_ == Stuck::Deactivation) gate_->Enter();
    gate_->RecordDeactivation(handle);
    return true;
  }

 private:
  const std::shared_ptr<Gate> gate_;
  const Stuck stuck_;
};

class AbandonedWorkerTest : public ::testing::TestWithParam<Stuck> {
 protected:
  testing_support::TempDevice temp;
  platform::Registry registry{temp.device()};
};

TEST_P(AbandonedWorkerTest, DestructionDoesNotWaitForAWorkerThatNeverEndsAndTheWorkerFindsItsStateLater) {
  const Stuck stuck = GetParam();
  auto gate = std::make_shared<Gate>();
  auto protocol = std::make_unique<engine::MountProtocol>(
      temp.device(), registry, std::make_shared<StuckDeviceManager>(gate, stuck), std::u16string(kInstallFolder));
  protocol->SetTimeLimit(50);
  if (stuck == Stuck::Activation) {
    EXPECT_EQ(protocol->MountCard(u"\\c.nbl", u"C", u"AbCdEfGh12345678", 4096, 0), 0u);
  } else {
    ASSERT_EQ(protocol->MountCard(u"\\c.nbl", u"C", u"AbCdEfGh12345678", 4096, 0), kLateHandle);
    protocol->DismountCard(kLateHandle);
  }
  ASSERT_TRUE(gate->WaitEntered());

  // Destroyed on another thread, so that a destruction waiting for the stuck worker fails the
  // test instead of hanging it; the gate opens only after the check.
  std::promise<void> destroyed;
  std::future<void> destruction = destroyed.get_future();
  std::thread destroyer([&] {
    protocol.reset();
    destroyed.set_value();
  });
  const bool returnedWhileStuck = destruction.wait_for(kGuard) == std::future_status::ready;
  gate->Open();
  destroyer.join();
  EXPECT_TRUE(returnedWhileStuck) << "destruction waited for a worker that had not ended";

  // The worker ends after the protocol: a late activation is still undone through the device
  // manager it shares, which goes with the worker's last share.
  if (stuck == Stuck::Activation) {
    EXPECT_TRUE(gate->WaitDeactivated(kLateHandle));
  }
  EXPECT_TRUE(gate->WaitDestroyed());
}

INSTANTIATE_TEST_SUITE_P(Stuck, AbandonedWorkerTest, ::testing::Values(Stuck::Activation, Stuck::Deactivation),
                         [](const ::testing::TestParamInfo<Stuck>& stuck) {
                           return std::string(stuck.param == Stuck::Activation ? "Activation" : "Deactivation");
                         });

}  // namespace
