/*
 * Tests MountProtocol, which mounts a card file by writing its values into the driver key, having
 * a device manager activate the driver, and marking the instance's Drivers\Active key. It later
 * answers queries by folder or handle and dismounts by handle. Each fixture builds a temp device,
 * a registry on it, a FakeDeviceManager that can fail, delay and record what it saw, and a
 * protocol that shares that manager. Across the tests, the driver key must return to Dismount,
 * Folder and SectorSize after every mount, failure, late activation or dismount. Other tests cover
 * two programs mounting at once, a held driver-key lock, no room to start a worker thread, and
 * queries racing deletions.
 */
#include "engine/MountProtocol.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "engine/CardKey.h"
#include "platform/core/Clock.h"
#include "platform/core/Format.h"
#include "platform/core/Win32Errors.h"
#include "platform/files/DeviceLock.h"
#include "tests/engine/FakeDeviceManager.h"
#include "tests/engine/RecordingDeviceManager.h"
#include "tests/support/TempDevice.h"

namespace {

using engine::MountProtocol;
using platform::RegistryKey;
using platform::RootKey;

// Ends in a backslash; the Dismount value is this folder with dismount.exe appended.
constexpr std::u16string_view kInstallFolder = u"\\Program Files\\Velnor\\";
constexpr std::u16string_view kCardKey = u"AbCdEfGh12345678";

using engine::testing_doubles::FakeDeviceManager;
using engine::testing_doubles::RecordingDeviceManager;
using engine::testing_doubles::SeenCardValues;

// What the driver key holds between mounts: the values a mount writes and never deletes.
const std::vector<std::u16string> kValuesBetweenMounts = {u"Dismount", u"Folder", u"SectorSize"};

// Members are built in declaration order: temp, then the registry on its device, then the device
// manager on that registry, then the protocol on all three. Reordering them would hand a
// constructor an object not yet built.
class MountProtocolTest : public ::testing::Test {
 protected:
  testing_support::TempDevice temp;
  platform::Registry registry{temp.device()};
  // The test keeps its own pointer so it can set failActivation or delayMs before a call and read
  // what the manager saw after it.
  std::shared_ptr<FakeDeviceManager> deviceManager = std::make_shared<FakeDeviceManager>(registry);
  MountProtocol protocol{temp.device(), registry, deviceManager, std::u16string(kInstallFolder)};

  // Names come back in enumeration order, index by index until EnumValue stops succeeding, so the
  // tests compare exact ordered lists.
  std::vector<std::u16string> DriverKeyValueNames() {
    RegistryKey key;
    EXPECT_EQ(registry.OpenKey(RootKey::LocalMachine, engine::kDriverKey, key), platform::ERROR_SUCCESS);
    std::vector<std::u16string> names;
    std::u16string name;
    for (std::uint32_t i = 0; key.EnumValue(i, name, nullptr, nullptr) == platform::ERROR_SUCCESS; ++i) {
      names.push_back(name);
    }
    return names;
  }

  // The handle is printed with at least two digits, e.g. 5 gives Drivers\Active\05. Errors are
  // ignored, so a missing key or value reads as an empty string.
  std::u16string ActiveString(std::uint32_t handle, std::u16string_view value) {
    RegistryKey key;
    registry.OpenKey(RootKey::LocalMachine, platform::Format(u"Drivers\\Active\\%02u", handle), key);
    std::u16string text;
    key.QueryString(value, text);
    return text;
  }
};

TEST_F(MountProtocolTest, MountWritesProfileAndMarksTheActiveKey) {
  const std::uint32_t handle =
      protocol.MountCard(u"\\Velnor\\Data\\Photos.nbl", u"Photos", kCardKey, 16u << 20, 600000);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(deviceManager->passwordSeen, kCardKey);  // present while the driver initialised
  // The values the fake saw in the driver key at activation, in the order the protocol wrote them.
  EXPECT_EQ(deviceManager->valuesSeen,
            (std::vector<std::u16string>{u"Size", u"Dismount", u"Folder", u"FilePath", u"Prefix", u"Dll",
                                         u"FriendlyName", u"Order", u"Ioctl", u"IClass", u"Profile", u"Password",
                                         u"Timeout", u"SectorSize"}));

  RegistryKey profile;
  ASSERT_EQ(registry.OpenKey(RootKey::LocalMachine, engine::kStoreProfileKey, profile), platform::ERROR_SUCCESS);
  const std::array<std::u16string_view, 6> profileOrder = {u"Name", u"Folder", u"AutoMount",
                                                           u"AutoPart", u"AutoFormat", u"MountFlags"};
  std::u16string name;
  for (std::uint32_t i = 0; i < profileOrder.size(); ++i) {
    ASSERT_EQ(profile.EnumValue(i, name, nullptr, nullptr), platform::ERROR_SUCCESS);
    EXPECT_EQ(name, profileOrder[i]);
  }
  std::u16string folder;
  profile.QueryString(u"Folder", folder);
  EXPECT_EQ(folder, u"Photos");

  // Of everything written above, only these three stay once the mount has finished.
  EXPECT_EQ(DriverKeyValueNames(), (std::vector<std::u16string>{u"Dismount", u"Folder", u"SectorSize"}));
  RegistryKey driverKey;
  registry.OpenKey(RootKey::LocalMachine, engine::kDriverKey, driverKey);
  std::u16string dismount;
  driverKey.QueryString(u"Dismount", dismount);
  EXPECT_EQ(dismount, u"\\Program Files\\Velnor\\dismount.exe");

  EXPECT_EQ(ActiveString(handle, u"File"), u"\\Velnor\\Data\\Photos.nbl");
  EXPECT_EQ(ActiveString(handle, u"Folder"), u"Photos");
  // This ID marks the instance as the product's own; ListMountedHandles skips keys without it (see
  // the capacity test).
  EXPECT_EQ(ActiveString(handle, u"ID"), u"QUARNEL");
  engine::MountInfo info;
  protocol.GetMountInfoByFolder(u"Photos", info);
  EXPECT_EQ(info.size, 16u << 20);
  EXPECT_EQ(info.passwordRequired, 1u);
  EXPECT_EQ(info.timeout, 600000u);
}

// The fake device manager writes Hnd, Key and Name first; the protocol then appends its six values
// in this order.
TEST_F(MountProtocolTest, ActiveKeyValuesAreWrittenInOrderAfterTheDeviceManagersOwn) {
  const std::uint32_t handle = protocol.MountCard(u"\\c.nbl", u"C", engine::kNoPasswordKey, 4096, 0);
  RegistryKey key;
  registry.OpenKey(RootKey::LocalMachine, platform::Format(u"Drivers\\Active\\%02u", handle), key);
  const std::array<std::u16string_view, 9> order = {u"Hnd",     u"Key",     u"Name",
                                                    u"File",    u"Folder",  u"ID",
                                                    u"Timeout", u"PasswordRequired", u"FileSize"};
  std::u16string name;
  std::vector<std::byte> data;
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    ASSERT_EQ(key.EnumValue(i, name, nullptr, &data), platform::ERROR_SUCCESS);
    EXPECT_EQ(name, order[i]);
    if (name == u"ID") {
      // Seven UTF-16 units plus the terminator, two bytes each: 8 × 2 = 16.
      EXPECT_EQ(data.size(), 16u);  // "QUARNEL" with its terminator
    }
  }
  // Starting from nonzero values, a 0 read back shows the query wrote passwordRequired for a card
  // mounted with kNoPasswordKey.
  engine::MountInfo info{7, 7, 7};
  protocol.GetMountInfoByFolder(u"C", info);
  EXPECT_EQ(info.passwordRequired, 0u);
}

TEST_F(MountProtocolTest, FailedActivationDeletesTheCardKeyAndReturnsZero) {
  deviceManager->failActivation = true;
  EXPECT_EQ(protocol.MountCard(u"\\c.nbl", u"C", kCardKey, 4096, 0), 0u);
  EXPECT_EQ(deviceManager->passwordSeen, kCardKey);
  EXPECT_EQ(DriverKeyValueNames(), (std::vector<std::u16string>{u"Dismount", u"Folder", u"SectorSize"}));
  // Nothing is listed, so a failed activation leaves no marked instance behind.
  std::array<std::uint32_t, 4> handles{};
  EXPECT_EQ(protocol.ListMountedHandles(handles), 0u);
}

// MountCard gives up after 50 ms while the fake takes 300 ms to activate. The worker finishes the
// activation later and must then deactivate it; the loop waits up to 100 × 20 ms for that.
TEST_F(MountProtocolTest, ActivationPastTheTimeLimitFailsAndIsUndoneWhenItLands) {
  protocol.SetTimeLimit(50);
  deviceManager->delayMs = 300;
  EXPECT_EQ(protocol.MountCard(u"\\c.nbl", u"C", kCardKey, 4096, 0), 0u);
  EXPECT_EQ(DriverKeyValueNames(), (std::vector<std::u16string>{u"Dismount", u"Folder", u"SectorSize"}));
  // The late instance is deactivated by its worker instead of staying mounted and unmarked.
  for (int i = 0; i < 100 && deviceManager->deactivations == 0; ++i) platform::Sleep(20);
  EXPECT_EQ(deviceManager->activations, 1);
  EXPECT_EQ(deviceManager->deactivations, 1);
}

TEST_F(MountProtocolTest, TwoMountsAndTheQueries) {
  const std::uint32_t first = protocol.MountCard(u"\\a.nbl", u"Photos", kCardKey, 1000, 5);
  const std::uint32_t second = protocol.MountCard(u"\\b.nbl", u"Music", engine::kNoPasswordKey, 2000, 0);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);

  RegistryKey driverKey;
  registry.OpenKey(RootKey::LocalMachine, engine::kDriverKey, driverKey);
  std::u16string folder;
  driverKey.QueryString(u"Folder", folder);
  // The driver key's Folder holds the folder of the most recent mount.
  EXPECT_EQ(folder, u"Music");

  EXPECT_EQ(protocol.FindHandleByFolder(u"Photos"), first);
  EXPECT_EQ(protocol.FindHandleByFolder(u"Music"), second);
  EXPECT_EQ(protocol.FindHandleByFolder(u"photos"), 0u);  // exact, case included

  engine::MountedCard card;
  protocol.GetMountByHandle(second, card);
  EXPECT_EQ(card.file, u"\\b.nbl");
  EXPECT_EQ(card.folder, u"Music");
  // An unknown handle leaves the caller's MountedCard as it was.
  engine::MountedCard untouched{u"x", u"y"};
  protocol.GetMountByHandle(999, untouched);
  EXPECT_EQ(untouched.file, u"x");

  std::array<std::uint32_t, 4> handles{};
  // Handles come back in mount order, first before second.
  EXPECT_EQ(protocol.ListMountedHandles(handles), 2u);
  EXPECT_EQ(handles[0], first);
  EXPECT_EQ(handles[1], second);

  protocol.DismountCard(first);
  EXPECT_EQ(protocol.FindHandleByFolder(u"Photos"), 0u);
  EXPECT_EQ(protocol.ListMountedHandles(handles), 1u);
  EXPECT_EQ(DriverKeyValueNames(), (std::vector<std::u16string>{u"Dismount", u"Folder", u"SectorSize"}));
}

// The array holds two handles, yet the count is 3. The return value counts every instance of this
// product, not just those stored. The key with ID OTHER and the key with no ID are not counted.
TEST_F(MountProtocolTest, ListCountsOnlyThisProductsInstancesAndRespectsCapacity) {
  for (int i = 0; i < 3; ++i) {
    protocol.MountCard(u"\\c.nbl", platform::Format(u"Card%d", i), kCardKey, 4096, 0);
  }
  RegistryKey foreign;
  registry.CreateKey(RootKey::LocalMachine, u"Drivers\\Active\\99", foreign);
  foreign.SetDword(u"Hnd", 99);
  foreign.SetString(u"ID", u"OTHER");
  RegistryKey unmarked;
  registry.CreateKey(RootKey::LocalMachine, u"Drivers\\Active\\98", unmarked);
  unmarked.SetDword(u"Hnd", 98);

  std::array<std::uint32_t, 2> handles{};
  EXPECT_EQ(protocol.ListMountedHandles(handles), 3u);
  EXPECT_NE(handles[0], 0u);
  EXPECT_NE(handles[1], 0u);
}

// The value is written as TIMEOUT and still read. The key has no ID value, and the folder query
// still finds it. The folder match itself is exact, so Photos does not find photos.
TEST_F(MountProtocolTest, MountInfoReadsTimeoutWhateverItsCase) {
  RegistryKey key;
  registry.CreateKey(RootKey::LocalMachine, u"Drivers\\Active\\50", key);
  key.SetDword(u"Hnd", 50);
  key.SetString(u"Folder", u"photos");
  key.SetDword(u"FileSize", 1);
  key.SetDword(u"TIMEOUT", 42);
  engine::MountInfo info;
  protocol.GetMountInfoByFolder(u"photos", info);
  EXPECT_EQ(info.timeout, 42u);
  engine::MountInfo other{1, 2, 3};
  protocol.GetMountInfoByFolder(u"Photos", other);
  EXPECT_EQ(other.timeout, 3u);  // no exact match: untouched
}

// One card of a program that mounts and dismounts it again and again.
struct CardCase {
  std::u16string file;
  std::u16string folder;
  std::u16string key;
  std::uint32_t size;
  std::uint32_t timeout;
};

// Two threads each stand for a program with its own registry connection, recording device manager
// and protocol. Both mount, query and dismount their own card 25 times at once. Each activation
// must see only its own card's values, and each mount must be found by its own queries.
TEST_F(MountProtocolTest, MountsAndDismountsOnTwoThreadsEachHandTheDriverOnlyTheirOwnCard) {
  constexpr int kRounds = 25;
  constexpr std::uint32_t kPauseMs = 2;
  const std::array<CardCase, 2> cards = {
      CardCase{u"\\Velnor\\Photos.nbl", u"Photos", std::u16string(kCardKey), 4u << 20, 300000},
      CardCase{u"\\Velnor\\Music.nbl", u"Music", std::u16string(engine::kNoPasswordKey), 8u << 20, 420000}};
  // Each thread stands for a program of its own: its own registry connection, device manager and protocol.
  struct Program {
    std::unique_ptr<platform::Registry> registry;
    std::shared_ptr<RecordingDeviceManager> deviceManager;
    std::unique_ptr<MountProtocol> protocol;
    std::vector<std::uint32_t> handles;
    int notFound = 0;  // mounted, but not found by its folder with its time-out
  };
  std::array<Program, 2> programs;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    programs[i].registry = std::make_unique<platform::Registry>(temp.device());
    programs[i].deviceManager =
        std::make_shared<RecordingDeviceManager>(*programs[i].registry, static_cast<std::uint32_t>(100 * (i + 1)), kPauseMs);
    programs[i].protocol = std::make_unique<MountProtocol>(temp.device(), *programs[i].registry, programs[i].deviceManager,
                                                           std::u16string(kInstallFolder));
  }
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    // Each thread writes only to its own Program, so handles and notFound need no locking; they
    // are read only after join.
    threads.emplace_back([&program = programs[i], &card = cards[i]] {
      for (int round = 0; round < kRounds; ++round) {
        const std::uint32_t handle = program.protocol->MountCard(card.file, card.folder, card.key, card.size, card.timeout);
        program.handles.push_back(handle);
        if (handle == 0) continue;
        engine::MountInfo info;
        program.protocol->GetMountInfoByFolder(card.folder, info);
        // Both queries must find this round's mount under its own handle and time-out, even while
        // the other program is writing the driver key.
        if (program.protocol->FindHandleByFolder(card.folder) != handle || info.timeout != card.timeout) {
          ++program.notFound;
        }
        program.protocol->DismountCard(handle);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (std::size_t i = 0; i < programs.size(); ++i) {
    const CardCase& card = cards[i];
    const SeenCardValues own{card.file, card.size, card.key, card.timeout, card.folder, card.folder};
    const Program& program = programs[i];
    int foreign = 0;
    // Any activation whose seen values differ from this card's counts as foreign: the two
    // programs' writes to the driver key were mixed.
    for (const SeenCardValues& seen : program.deviceManager->activations) foreign += seen == own ? 0 : 1;
    EXPECT_EQ(foreign, 0) << "activations of " << program.deviceManager->activations.size() << " for card " << i
                          << " saw values that were not their own";
    EXPECT_EQ(program.deviceManager->activations.size(), static_cast<std::size_t>(kRounds));
    EXPECT_EQ(std::count(program.handles.begin(), program.handles.end(), 0u), 0) << "failed mounts of card " << i;
    EXPECT_EQ(program.notFound, 0) << "mounts of card " << i << " that its queries did not find";
    EXPECT_EQ(program.deviceManager->deactivations.size(), static_cast<std::size_t>(kRounds));
  }
  // After all rounds on both threads, the driver key is back to the three values kept between
  // mounts.
  EXPECT_EQ(DriverKeyValueNames(), kValuesBetweenMounts);
}

// Another holder takes the driver-key lock with a zero wait, and the protocol gets only 50 ms. The
// mount must fail without activating and without creating the driver key or the profile key. Once
// the lock is released, the same mount succeeds.
TEST_F(MountProtocolTest, AMountThatCannotHaveTheDriverKeyWritesNothingAndFails) {
  std::optional<platform::DeviceLock> other = platform::DeviceLock::Acquire(temp.device(), engine::kDriverKeyLockName, 0);
  ASSERT_TRUE(other.has_value());
  protocol.SetTimeLimit(50);
  EXPECT_EQ(protocol.MountCard(u"\\c.nbl", u"C", kCardKey, 4096, 60000), 0u);
  EXPECT_EQ(deviceManager->activations, 0);
  RegistryKey key;
  EXPECT_NE(registry.OpenKey(RootKey::LocalMachine, engine::kDriverKey, key), platform::ERROR_SUCCESS);
  EXPECT_NE(registry.OpenKey(RootKey::LocalMachine, engine::kStoreProfileKey, key), platform::ERROR_SUCCESS);

  other.reset();
  EXPECT_NE(protocol.MountCard(u"\\c.nbl", u"C", kCardKey, 4096, 60000), 0u);
}

// With the lock held elsewhere, a dismount must do nothing: no deactivation, the card still found,
// the driver key unchanged. After the lock is released, the dismount goes through.
TEST_F(MountProtocolTest, ADismountThatCannotHaveTheDriverKeyLeavesTheCardAndTheKeyAlone) {
  const std::uint32_t handle = protocol.MountCard(u"\\c.nbl", u"C", kCardKey, 4096, 60000);
  ASSERT_NE(handle, 0u);
  std::optional<platform::DeviceLock> other = platform::DeviceLock::Acquire(temp.device(), engine::kDriverKeyLockName, 0);
  ASSERT_TRUE(other.has_value());
  protocol.SetTimeLimit(50);
  protocol.DismountCard(handle);
  EXPECT_EQ(deviceManager->deactivations, 0);
  EXPECT_EQ(protocol.FindHandleByFolder(u"C"), handle);
  EXPECT_EQ(DriverKeyValueNames(), kValuesBetweenMounts);

  other.reset();
  protocol.DismountCard(handle);
  EXPECT_EQ(protocol.FindHandleByFolder(u"C"), 0u);
}

// Counts calls: any call means that a worker did start.
class CountingDeviceManager : public engine::DeviceManager {
 public:
  // Both methods report failure; only the count matters to the child below.
  std::uint32_t ActivateDevice(std::u16string_view) override {
    ++calls;
    return 0;
  }
  bool DeactivateDevice(std::uint32_t) override {
    ++calls;
    return false;
  }
  // Atomic because any call would come from a worker thread, not the child's main thread.
  std::atomic<int> calls{0};
};

enum class Step { Mount, Dismount };

// Exit codes of the child that runs a step with no room for another thread.
constexpr int kStepEnded = 0;
// Only kStepEnded lets the parent's EXPECT_EXIT pass; each other code names what went wrong in the
// child.
constexpr int kStepMounted = 1;
constexpr int kStepThrew = 2;
constexpr int kWorkerStarted = 3;
constexpr int kCannotLimit = 4;

// Leaves this process no address space for a new thread's stack, as a device out of memory for
// threads. Stacks of ended threads that glibc keeps for reuse are smaller than the new default,
// so none of them is taken instead.
bool LeaveNoRoomForAThread() {
  constexpr std::size_t kStackBytes = 256u << 20;
  // Headroom above current use, far below the 256 MiB a new thread stack now asks for, so only the
  // stack mapping fails.
  constexpr std::size_t kRoomBytes = 32u << 20;  // for the registry's own allocations
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  // Threads created afterwards with default attributes, as std::thread creates them, now ask for
  // 256 MiB of stack.
  const bool set = pthread_attr_setstacksize(&attributes, kStackBytes) == 0 && pthread_setattr_default_np(&attributes) == 0;
  pthread_attr_destroy(&attributes);
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  if (!set || !(statm >> pages)) return false;
  // The first field of /proc/self/statm is the total program size in pages; times the page size it
  // gives the bytes of address space in use.
  const rlim_t inUse = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
  // The soft and hard limits are both set to current use plus 32 MiB; the child exits soon after,
  // so the parent never sees the limit.
  const rlimit limit{inUse + kRoomBytes, inUse + kRoomBytes};
  return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

// Runs in the child: the step with its own registry connection and a device manager that
// counts, then ends the child with what happened.
[[noreturn]] void RunStepWithoutRoomForAThread(platform::Device& device, Step step, std::uint32_t handle) {
  int code = kStepEnded;
  try {
    platform::Registry registry(device);
    auto counting = std::make_shared<CountingDeviceManager>();
    MountProtocol protocol(device, registry, counting, std::u16string(kInstallFolder));
    // The limit comes after the registry and protocol are built, so their setup has room. If it
    // cannot be set, the child exits with kCannotLimit and the test fails instead of passing by
    // chance.
    if (!LeaveNoRoomForAThread()) std::_Exit(kCannotLimit);
    if (step == Step::Mount) {
      if (protocol.MountCard(u"\\c.nbl", u"C", kCardKey, 4096, 60000) != 0) code = kStepMounted;
    } else {
      protocol.DismountCard(handle);
    }
    // Checked last, so a worker that reached the device manager outranks a mount result.
    if (counting->calls != 0) code = kWorkerStarted;
  } catch (...) {
    code = kStepThrew;
  }
  // _Exit ends the child at once with this code, running no destructors or atexit handlers.
  std::_Exit(code);
}

// The parent mounts card D; a forked child then runs a mount or a dismount with no room for a
// worker thread. The step must end normally: no mount, no exception, no device manager call. Its
// driver-key values must be deleted, and D must stay mounted because the child's dismount never
// reached deactivation. The parent dismounts D so the next step starts clean.
TEST_F(MountProtocolTest, AWorkerThatCannotStartSkipsToDeletingTheValues) {
  for (const Step step : {Step::Mount, Step::Dismount}) {
    SCOPED_TRACE(step == Step::Mount ? "mount" : "dismount");
    const std::uint32_t handle = protocol.MountCard(u"\\d.nbl", u"D", kCardKey, 4096, 0);
    ASSERT_NE(handle, 0u);
    // EXPECT_EXIT runs the call in a child process; the empty pattern accepts any output on
    // stderr.
    EXPECT_EXIT(RunStepWithoutRoomForAThread(temp.device(), step, handle), ::testing::ExitedWithCode(kStepEnded), "");
    // The card key and the other activation values are gone again; the mounted card stays.
    EXPECT_EQ(DriverKeyValueNames(), kValuesBetweenMounts);
    EXPECT_EQ(protocol.FindHandleByFolder(u"D"), handle);
    std::array<std::uint32_t, 4> handles{};
    EXPECT_EQ(protocol.ListMountedHandles(handles), 1u);
    protocol.DismountCard(handle);
  }
}

// Other programs' instances that end while a query walks the active keys: each deletion moves
// the keys after it one place down, so a walk by position alone steps over one of them.
TEST_F(MountProtocolTest, QueriesFindAMountedCardWhileInstancesBeforeItEnd) {
  // 300 other instances, each with an Hnd but no ID, that the ender thread deletes while the main
  // thread queries.
  constexpr int kOtherInstances = 300;
  for (int i = 0; i < kOtherInstances; ++i) {
    RegistryKey other;
    ASSERT_EQ(registry.CreateKey(RootKey::LocalMachine, platform::Format(u"Drivers\\Active\\Other%d", i), other),
              platform::ERROR_SUCCESS);
    other.SetDword(u"Hnd", static_cast<std::uint32_t>(1000 + i));
  }
  const std::uint32_t handle = protocol.MountCard(u"\\c.nbl", u"Kept", kCardKey, 4096, 600000);
  ASSERT_NE(handle, 0u);

  std::atomic<bool> ending{true};
  std::promise<void> walking;
  // The ender uses its own registry connection and waits on the promise, so deletions begin only
  // once the main thread is about to walk.
  std::thread ender([&, started = walking.get_future()] {
    platform::Registry own(temp.device());
    started.wait();
    for (int i = 0; i < kOtherInstances; ++i) {
      own.DeleteKey(RootKey::LocalMachine, platform::Format(u"Drivers\\Active\\Other%d", i));
    }
    // Clearing the atomic flag ends the main loop, so every walk ran while deletions could still
    // be happening.
    ending = false;
  });
  int walks = 0;
  int missed = 0;
  walking.set_value();
  while (ending) {
    engine::MountInfo info;
    protocol.GetMountInfoByFolder(u"Kept", info);
    // A walk that misses the card's handle or its 600000 time-out counts as missed.
    if (protocol.FindHandleByFolder(u"Kept") != handle || info.timeout != 600000) ++missed;
    ++walks;
  }
  ender.join();
  EXPECT_EQ(missed, 0) << "of " << walks << " walks";
  // Once every other instance is gone, the card is still found by its folder.
  EXPECT_EQ(protocol.FindHandleByFolder(u"Kept"), handle);
}

}  // namespace
