// Several threads and several processes on one registry at once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Text.h"
#include "platform/core/Win32Errors.h"
#include "platform/registry/Registry.h"
#include "tests/platform/registry/RegistryTestSupport.h"
#include "tests/support/TempDevice.h"

namespace {

namespace fs = std::filesystem;
using platform::ERROR_KEY_DELETED;
using platform::ERROR_SUCCESS;
using platform::Registry;
using platform::RegistryKey;
using platform::RootKey;
using registry_testing::WorkerProcess;
using testing_support::TempDevice;

// Turns the UTF-8 names built with std::string arithmetic into the registry's UTF-16.
std::u16string Wide(const std::string& text) { return platform::Utf8ToUtf16(text); }

// Checks what RunStress in the worker leaves behind for one worker.
void ExpectStressResult(Registry& registry, const std::string& name, int rounds) {
  RegistryKey shared;
  ASSERT_EQ(registry.OpenKey(RootKey::CurrentUser, u"Software\\Stress\\Shared", shared), ERROR_SUCCESS);
  // Each round r must have left a value named name-r holding r in the shared key.
  for (int round = 0; round < rounds; ++round) {
    std::uint32_t number = 0xFFFFFFFF;
    ASSERT_EQ(shared.QueryDword(Wide(name + "-" + std::to_string(round)), number), ERROR_SUCCESS) << name << round;
    EXPECT_EQ(number, static_cast<std::uint32_t>(round));
  }
  // This worker's values, in the order it wrote them, among everyone else's.
  std::vector<std::u16string> own;
  std::u16string valueName;
  // EnumValue is walked from index 0 until it stops answering success; only this worker's names
  // are kept, and the test expects them in write order, name-0 first.
  for (std::uint32_t i = 0; shared.EnumValue(i, valueName, nullptr, nullptr) == ERROR_SUCCESS; ++i) {
    if (valueName.starts_with(Wide(name + "-"))) own.push_back(valueName);
  }
  ASSERT_EQ(own.size(), static_cast<std::size_t>(rounds));
  for (int round = 0; round < rounds; ++round) EXPECT_EQ(own[round], Wide(name + "-" + std::to_string(round)));

  // The worker is expected to leave one subkey per pair of rounds, named by the odd round numbers
  // and each with Owner set to its name: for 60 rounds, 30 subkeys named 1, 3, … 59, since index i
  // must be 2i+1.
  RegistryKey mine;
  ASSERT_EQ(registry.OpenKey(RootKey::CurrentUser, Wide("Software\\Stress\\" + name), mine), ERROR_SUCCESS);
  std::uint32_t subkeys = 0;
  ASSERT_EQ(mine.QueryInfo(&subkeys, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(subkeys, static_cast<std::uint32_t>(rounds / 2));
  std::u16string subkey;
  for (std::uint32_t i = 0; mine.EnumSubkey(i, subkey) == ERROR_SUCCESS; ++i) {
    EXPECT_EQ(subkey, Wide(std::to_string(2 * i + 1)));
    RegistryKey roundKey;
    ASSERT_EQ(mine.OpenSubkey(subkey, roundKey), ERROR_SUCCESS);
    std::u16string owner;
    EXPECT_EQ(roundKey.QueryString(u"Owner", owner), ERROR_SUCCESS);
    EXPECT_EQ(owner, Wide(name));
  }

  // Count under Drivers\Active in LocalMachine must end at rounds - 1, the last round index, 59
  // for 60 rounds.
  RegistryKey active;
  ASSERT_EQ(registry.OpenKey(RootKey::LocalMachine, Wide("Drivers\\Active\\" + name), active), ERROR_SUCCESS);
  std::uint32_t count = 0;
  EXPECT_EQ(active.QueryDword(u"Count", count), ERROR_SUCCESS);
  EXPECT_EQ(count, static_cast<std::uint32_t>(rounds - 1));
}

TEST(RegistryConcurrency, ProcessesWorkingAtOnceOnAFreshRegistryLoseNothing) {
  TempDevice temp;
  constexpr int kRounds = 60;
  // Three workers, each a separate process running the stress command with its name and the round
  // count.
  const std::vector<std::string> names = {"alpha", "beta", "gamma"};
  std::vector<std::unique_ptr<WorkerProcess>> workers;
  // No registry exists yet: the workers race to create it too.
  for (const std::string& name : names) {
    workers.push_back(std::make_unique<WorkerProcess>(
        temp.folder(), std::vector<std::string>{"stress", name, std::to_string(kRounds)}));
  }
  // Every worker must exit 0 before the results are read through a new Registry in this process.
  for (auto& worker : workers) EXPECT_EQ(worker->Wait(), 0);

  Registry registry(temp.device());
  for (const std::string& name : names) ExpectStressResult(registry, name, kRounds);
  RegistryKey shared;
  ASSERT_EQ(registry.OpenKey(RootKey::CurrentUser, u"Software\\Stress\\Shared", shared), ERROR_SUCCESS);
  std::uint32_t values = 0;
  ASSERT_EQ(shared.QueryInfo(nullptr, &values), ERROR_SUCCESS);
  // The shared key must hold exactly 3 × 60 = 180 values, so no worker's write was lost or
  // doubled.
  EXPECT_EQ(values, names.size() * kRounds);
}

TEST(RegistryConcurrency, ProcessesOpeningAFreshRegistryTogetherAllSucceed) {
  constexpr int kProcesses = 6;
  // The race to create the registry is run on three fresh devices in turn.
  for (int attempt = 0; attempt < 3; ++attempt) {
    TempDevice temp;
    std::vector<std::unique_ptr<WorkerProcess>> workers;
    for (int i = 0; i < kProcesses; ++i) {
      workers.push_back(std::make_unique<WorkerProcess>(temp.folder(), std::vector<std::string>{"open"}));
    }
    for (auto& worker : workers) EXPECT_EQ(worker->Wait(), 0);
    Registry registry(temp.device());
    RegistryKey key;
    ASSERT_EQ(registry.OpenKey(RootKey::CurrentUser, u"Software\\Openers", key), ERROR_SUCCESS);
    std::uint32_t values = 0;
    ASSERT_EQ(key.QueryInfo(nullptr, &values), ERROR_SUCCESS);
    // Each opener is expected to add one value, so six values show that every process got through.
    EXPECT_EQ(values, static_cast<std::uint32_t>(kProcesses));
  }
}

TEST(RegistryConcurrency, AWriterWaitsForAnotherProcesssWriteTransaction) {
  TempDevice temp;
  Registry registry(temp.device());
  RegistryKey key;
  ASSERT_EQ(registry.CreateKey(RootKey::CurrentUser, u"Software", key), ERROR_SUCCESS);
  ASSERT_EQ(key.SetDword(u"Before", 1), ERROR_SUCCESS);

  // The worker is given the database path, a lock mode and a time in milliseconds, and prints
  // locked once it holds the lock.
  WorkerProcess holder(temp.folder(), {"hold", temp.device().registryDatabase().string(), "IMMEDIATE", "1500"});
  ASSERT_EQ(holder.ReadLine(), "locked");
  // Readers are not held up by the writer.
  std::uint32_t number = 0;
  EXPECT_EQ(key.QueryDword(u"Before", number), ERROR_SUCCESS);
  // This SetDword waits for the holder instead of failing; by the time it returns, the holder has
  // printed releasing, which HasOutputWaiting checks.
  EXPECT_EQ(key.SetDword(u"During", 2), ERROR_SUCCESS);
  // The write went through only once the holder was letting go.
  EXPECT_TRUE(holder.HasOutputWaiting());
  EXPECT_EQ(holder.ReadLine(), "releasing");
  EXPECT_EQ(holder.Wait(), 0);
  EXPECT_EQ(key.QueryDword(u"During", number), ERROR_SUCCESS);
  EXPECT_EQ(number, 2u);
}

TEST(RegistryConcurrency, AReaderOfTheDriversSubtreeWaitsRatherThanMissingTheKey) {
  TempDevice temp;
  Registry registry(temp.device());
  RegistryKey key;
  ASSERT_EQ(registry.CreateKey(RootKey::LocalMachine, u"Drivers\\Builtin\\QuarnelSD", key), ERROR_SUCCESS);
  ASSERT_EQ(key.SetString(u"Folder", u"Photos"), ERROR_SUCCESS);

  // The lock is taken on the volatile database VolatileRegistryDatabase gives for this device;
  // OpenKey of the Drivers key must wait and then succeed, not answer not found.
  WorkerProcess holder(temp.folder(),
                       {"hold", platform::VolatileRegistryDatabase(temp.device()).string(), "EXCLUSIVE", "1500"});
  ASSERT_EQ(holder.ReadLine(), "locked");
  RegistryKey opened;
  ASSERT_EQ(registry.OpenKey(RootKey::LocalMachine, u"Drivers\\Builtin\\QuarnelSD", opened), ERROR_SUCCESS);
  // Output already waiting shows that the open returned only after the holder began to let go.
  EXPECT_TRUE(holder.HasOutputWaiting());
  std::u16string folder;
  EXPECT_EQ(opened.QueryString(u"Folder", folder), ERROR_SUCCESS);
  EXPECT_EQ(folder, u"Photos");
  EXPECT_EQ(holder.Wait(), 0);
}

TEST(RegistryConcurrency, AKeyDeletedByAnotherProcessAnswersKeyDeleted) {
  TempDevice temp;
  Registry registry(temp.device());
  RegistryKey key;
  // This key stays open while another process deletes an ancestor, named there in lower case.
  ASSERT_EQ(registry.CreateKey(RootKey::CurrentUser, u"Software\\QUARNEL\\Card List\\Photos", key), ERROR_SUCCESS);
  ASSERT_EQ(key.SetString(u"FileName", u"\\Photos.nbl"), ERROR_SUCCESS);
  WorkerProcess deleter(temp.folder(), {"delete", "software\\quarnel"});
  ASSERT_EQ(deleter.Wait(), 0);
  std::u16string text;
  // Reads and writes through the open key answer ERROR_KEY_DELETED; the deletion took the named
  // key and what lies below it but left Software.
  EXPECT_EQ(key.QueryString(u"FileName", text), ERROR_KEY_DELETED);
  EXPECT_EQ(key.SetString(u"FileName", u"\\Other.nbl"), ERROR_KEY_DELETED);
  RegistryKey probe;
  EXPECT_EQ(registry.OpenKey(RootKey::CurrentUser, u"Software\\QUARNEL", probe), platform::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(registry.OpenKey(RootKey::CurrentUser, u"Software", probe), ERROR_SUCCESS);
}

TEST(RegistryConcurrency, ThreadsShareOneRegistry) {
  TempDevice temp;
  Registry registry(temp.device());
  constexpr int kThreads = 4;
  constexpr int kRounds = 150;
  RegistryKey shared;
  ASSERT_EQ(registry.CreateKey(RootKey::CurrentUser, u"Shared", shared), ERROR_SUCCESS);
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Even threads work under CurrentUser and odd ones under Drivers\Threads in LocalMachine, all
    // writing the same shared key; each thread counts failures only in its own slot.
    threads.emplace_back([&, t] {
      const std::u16string prefix = Wide("t" + std::to_string(t) + "-");
      for (int round = 0; round < kRounds; ++round) {
        const std::u16string name = prefix + Wide(std::to_string(round));
        RegistryKey own;
        if (registry.CreateKey(t % 2 == 0 ? RootKey::CurrentUser : RootKey::LocalMachine,
                               (t % 2 == 0 ? u"Threads\\" : u"Drivers\\Threads\\") + name, own) != ERROR_SUCCESS ||
            own.SetDword(u"Round", static_cast<std::uint32_t>(round)) != ERROR_SUCCESS ||
            shared.SetDword(name, static_cast<std::uint32_t>(round)) != ERROR_SUCCESS) {
          ++failures[t];
        }
        std::uint32_t number = 0;
        // Reading back with a lower-case round checks that value names match regardless of case.
        if (own.QueryDword(u"round", number) != ERROR_SUCCESS || number != static_cast<std::uint32_t>(round) ||
            shared.QueryDword(name, number) != ERROR_SUCCESS || number != static_cast<std::uint32_t>(round)) {
          ++failures[t];
        }
        // Every third round, deleting a subkey that does not exist must answer file not found.
        if (round % 3 == 0 && own.DeleteSubkey(u"none") != platform::ERROR_FILE_NOT_FOUND) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
  std::uint32_t values = 0;
  ASSERT_EQ(shared.QueryInfo(nullptr, &values), ERROR_SUCCESS);
  // 4 × 150 = 600 shared values; only the two odd threads add subkeys under Drivers\Threads, 2 ×
  // 150 = 300.
  EXPECT_EQ(values, static_cast<std::uint32_t>(kThreads * kRounds));
  RegistryKey threadsKey;
  std::uint32_t subkeys = 0;
  ASSERT_EQ(registry.OpenKey(RootKey::LocalMachine, u"Drivers\\Threads", threadsKey), ERROR_SUCCESS);
  ASSERT_EQ(threadsKey.QueryInfo(&subkeys, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(subkeys, static_cast<std::uint32_t>(kThreads / 2 * kRounds));
}

}  // namespace
