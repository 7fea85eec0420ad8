// An application's fsync in a mounted card, end to end: before it returns, every page of the
// card file written since the last sync has been flushed with MS_SYNC and the card file itself
// synced; and when the host cannot sync the card file, the application's fsync fails. The
// device host runs with the SyncLog library preloaded, which logs its msync and fsync calls.
#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/devhost/DeviceHostClient.h"
#include "tests/dismount/CardDeviceTest.h"

namespace {

namespace fs = std::filesystem;
using dismount_test::RunningProgram;
using dismount_test::WaitUntil;
using std::chrono::milliseconds;

constexpr std::size_t kPage = 4096;

std::int64_t Now() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct LoggedCall {
  bool msync = false;
  std::int64_t start = 0;
  std::int64_t end = 0;
  int result = 0;
  int flags = 0;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::string file;
};

// The lines SyncLog wrote for `file` (see SyncLog.cpp for their form).
std::vector<LoggedCall> ReadLog(const fs::path& log, const fs::path& file) {
  std::vector<LoggedCall> calls;
  std::ifstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind;
    LoggedCall call;
    words >> kind >> call.start >> call.end >> call.result;
    call.msync = kind == "msync";
    if (call.msync) words >> call.flags >> call.offset >> call.length;
    words.get();
    std::getline(words, call.file);
    if (call.file == file.string()) calls.push_back(call);
  }
  return calls;
}

// Pages of the file (by index) whose bytes differ.
std::vector<std::size_t> ChangedPages(const std::string& before, const std::string& after) {
  std::vector<std::size_t> pages;
  for (std::size_t page = 0; page * kPage < std::max(before.size(), after.size()); ++page) {
    const auto part = [page](const std::string& bytes) {
      return page * kPage < bytes.size() ? bytes.substr(page * kPage, kPage) : std::string();
    };
    if (part(before) != part(after)) pages.push_back(page);
  }
  return pages;
}

bool WritePattern(int fd, std::size_t length, char seed) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(seed + static_cast<char>(i * 7));
  return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

class CardFsync : public dismount_test::CardDeviceTest {
 protected:
  void TearDown() override {
    CardDeviceTest::TearDown();
    host_.reset();
  }

  // Starts the device host ahead of the first call that needs one, with the log preloaded;
  // velnorctl then finds it serving the device. The variables reach the host through this
  // process's environment, which the fixture's program start copies, and leave it at once.
  void StartLoggedHost() {
    ::setenv("LD_PRELOAD", SYNC_LOG_LIBRARY, 1);
    ::setenv("VELNOR_SYNC_LOG", log().c_str(), 1);
    ::setenv("VELNOR_SYNC_FAIL", failFlag().c_str(), 1);
    host_ = std::make_unique<RunningProgram>(testing_support::InstalledProgram("devhost"),
                                             std::vector<std::string>{temp.folder().string()}, temp.folder());
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("VELNOR_SYNC_LOG");
    ::unsetenv("VELNOR_SYNC_FAIL");
    ASSERT_TRUE(host_->started());
    const platform::DeviceHostClient client(temp.device());
    ASSERT_TRUE(WaitUntil([&] { return client.IsRunning(); }, milliseconds(10000)));
  }

  // A card made and mounted by velnorctl; its card file as the host's /proc shows it.
  fs::path MountCard(const std::string& name) {
    const std::u16string cardFile = CreateAndMount(name);
    return fs::weakly_canonical(temp.device().Resolve(cardFile).value_or(fs::path()));
  }

  fs::path log() const { return temp.folder() / "sync.log"; }
  fs::path failFlag() const { return temp.folder() / "fail-sync"; }

 private:
  std::unique_ptr<RunningProgram> host_;
};

// Three files written one after the other lie far apart in the card's data and far from its
// FAT and folders, so the driver sees writes in several places that cannot join one range.
TEST_F(CardFsync, ReachesTheCardFileBeforeItReturns) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedHost());
  const fs::path card = MountCard("Journal");
  ASSERT_TRUE(fs::is_directory(Folder("Journal")));
  const std::string before = testing_support::ReadFile(card);
  ASSERT_FALSE(before.empty());

  const int first = ::open((Folder("Journal") / "first.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(first, 0);
  ASSERT_TRUE(WritePattern(first, 64 * 1024, 'a'));
  for (const auto& [name, length] : {std::pair{"filler.bin", 2300 * 1024}, std::pair{"last.bin", 64 * 1024}}) {
    const int fd = ::open((Folder("Journal") / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(WritePattern(fd, static_cast<std::size_t>(length), 'f'));
    EXPECT_EQ(::close(fd), 0);
  }

  const std::int64_t called = Now();
  const int synced = ::fsync(first);
  const std::int64_t returned = Now();
  const std::string after = testing_support::ReadFile(card);
  ::close(first);
  ASSERT_EQ(synced, 0);

  const std::vector<std::size_t> changed = ChangedPages(before, after);
  ASSERT_FALSE(changed.empty());
  EXPECT_GT((changed.back() - changed.front()) * kPage, 2u * 1024 * 1024);

  std::vector<LoggedCall> flushes;
  std::vector<LoggedCall> fileSyncs;
  for (const LoggedCall& call : ReadLog(log(), card)) {
    if (call.start < called || call.end > returned || call.result != 0) continue;
    if (call.msync && (call.flags & MS_SYNC) != 0) flushes.push_back(call);
    if (!call.msync) fileSyncs.push_back(call);
  }
  // msync writes every page that its range touches.
  std::vector<std::size_t> unflushed;
  for (std::size_t page : changed) {
    const bool flushed = std::any_of(flushes.begin(), flushes.end(), [page](const LoggedCall& call) {
      return call.offset < (page + 1) * kPage && page * kPage < call.offset + call.length;
    });
    if (!flushed) unflushed.push_back(page);
  }
  EXPECT_TRUE(unflushed.empty()) << unflushed.size() << " of " << changed.size()
                                 << " changed pages of the card file were not flushed with MS_SYNC, the first "
                                 << (unflushed.empty() ? 0 : unflushed.front());
  std::int64_t lastFlush = 0;
  for (const LoggedCall& call : flushes) lastFlush = std::max(lastFlush, call.end);
  EXPECT_TRUE(std::any_of(fileSyncs.begin(), fileSyncs.end(),
                          [lastFlush](const LoggedCall& call) { return call.start >= lastFlush; }))
      << fileSyncs.size() << " syncs of the card file while the application's fsync ran, none after its flushes";
}

// The host's failure reaches the application; once the host can sync again, so can it.
TEST_F(CardFsync, FailsWhenTheHostCannotSyncTheCardFile) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedHost());
  const fs::path card = MountCard("Ledger");
  const int fd = ::open((Folder("Ledger") / "entry.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(WritePattern(fd, 8192, 'x'));

  std::ofstream(failFlag()) << card.string() << "\n";
  errno = 0;
  EXPECT_EQ(::fsync(fd), -1);
  EXPECT_EQ(errno, EIO);

  fs::remove(failFlag());
  ASSERT_TRUE(WritePattern(fd, 8192, 'y'));
  EXPECT_EQ(::fsync(fd), 0);
  EXPECT_EQ(::close(fd), 0);
}

}  // namespace
