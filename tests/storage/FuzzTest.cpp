// Damaged and hostile volumes, made by a seeded mutator from volumes of each FAT type: boot
// sectors, FATs and folders with random and pointed damage. Every mount either refuses or
// serves the volume with errors where it is damaged: no crash (this test runs under the address
// and undefined-behaviour sanitizers), no hang (a watchdog stops the binary when one round
// takes longer than any bounded walk could), and no write outside the volume the boot sector
// describes.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "platform/storage/fat/FatVolume.h"
#include "platform/storage/fat/Formatter.h"
#include "tests/support/MemoryDisk.h"

namespace {

using namespace platform::storage;
using namespace platform::storage::fat;

constexpr std::uint32_t kSector = 512;
constexpr std::uint64_t kGuardSectors = 64;  // device sectors past the volume

// A disk over a shared, unchanging image: writes land in an overlay, so each round starts from
// the same bytes at no copying cost. It remembers the highest sector written.
class OverlayDisk final : public BlockDevice {
 public:
  explicit OverlayDisk(std::shared_ptr<const std::vector<std::byte>> base) : base_(std::move(base)) {}

  std::uint32_t sectorSize() const override { return kSector; }
  std::uint64_t sectorCount() const override { return base_->size() / kSector; }
  Status Flush() override { return {}; }

  std::span<std::byte> Mutable(std::uint64_t lba) {
    auto [entry, added] = overlay_.try_emplace(lba);
    if (added) {
      const auto from = base_->begin() + static_cast<std::ptrdiff_t>(lba * kSector);
      entry->second.assign(from, from + kSector);
    }
    return entry->second;
  }
  std::optional<std::uint64_t> highestWritten() const { return highestWritten_; }
  void ForgetWrites() { highestWritten_.reset(); }

 protected:
  Status ReadSectors(std::uint64_t lba, std::uint32_t count, std::span<std::byte> buffer) override {
    for (std::uint32_t i = 0; i < count; ++i) {
      auto found = overlay_.find(lba + i);
      const std::byte* from = found != overlay_.end() ? found->second.data() : base_->data() + (lba + i) * kSector;
      std::copy_n(from, kSector, buffer.begin() + static_cast<std::ptrdiff_t>(i) * kSector);
    }
    return {};
  }
  Status WriteSectors(std::uint64_t lba, std::uint32_t count, std::span<const std::byte> data) override {
    for (std::uint32_t i = 0; i < count; ++i) {
      const auto from = data.begin() + static_cast<std::ptrdiff_t>(i) * kSector;
      overlay_[lba + i].assign(from, from + kSector);
    }
    highestWritten_ = std::max(highestWritten_.value_or(0), lba + count - 1);
    return {};
  }

 private:
  std::shared_ptr<const std::vector<std::byte>> base_;
  std::map<std::uint64_t, std::vector<std::byte>> overlay_;
  std::optional<std::uint64_t> highestWritten_;
};

std::vector<std::byte> Pattern(std::size_t bytes, std::uint8_t seed) {
  std::vector<std::byte> data(bytes);
  for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<std::byte>((i * 31 + seed) & 0xFF);
  return data;
}

// A volume of the given type holding nested folders, long names and files of several clusters,
// followed by guard sectors.
std::shared_ptr<const std::vector<std::byte>> MakeBase(std::uint64_t sectors, FatType type) {
  auto disk = std::make_shared<MemoryDisk>(sectors);
  FormatOptions options;
  options.type = type;
  options.bytesPerCluster = 512;
  EXPECT_TRUE(FormatVolume(*disk, options).ok());
  auto volume = FatVolume::Mount(disk);
  EXPECT_TRUE(volume.ok());
  FatVolume& v = **volume;
  EXPECT_TRUE(v.MakeDirectory(u"Folder With A Long Name").ok());
  EXPECT_TRUE(v.MakeDirectory(u"Folder With A Long Name/Inner").ok());
  EXPECT_TRUE(v.MakeDirectory(u"SHORT").ok());
  int n = 0;
  for (std::u16string path : {u"root file.txt", u"README.TXT", u"Folder With A Long Name/data.bin",
                              u"Folder With A Long Name/Inner/deep file with a long name.bin", u"SHORT/x.y",
                              u"SHORT/\u00C4nother.txt"}) {
    auto file = v.Create(path, true);
    EXPECT_TRUE(file.ok());
    EXPECT_TRUE(file->Write(0, Pattern(700 + 1900 * static_cast<std::size_t>(n), static_cast<std::uint8_t>(n))).ok());
    ++n;
  }
  EXPECT_TRUE(v.Flush().ok());
  // Taken while mounted, so the image carries the dirty mark: every round's mount also runs the
  // check and repair over the damage.
  auto bytes = disk->Snapshot();
  bytes.resize(bytes.size() + kGuardSectors * kSector);
  return std::make_shared<const std::vector<std::byte>>(std::move(bytes));
}

// Ends the process with a message when Pet() is not called for `limit`: a hung round.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit) : thread_([this, limit] { Watch(limit); }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    woken_.notify_all();
    thread_.join();
  }
  void Pet(int round) {
    std::lock_guard lock(mutex_);
    round_ = round;
    lastPet_ = std::chrono::steady_clock::now();
  }

 private:
  void Watch(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      woken_.wait_for(lock, std::chrono::milliseconds(200));
      if (!stopping_ && std::chrono::steady_clock::now() - lastPet_ > limit) {
        std::fprintf(stderr, "round %d has not finished in %lld s: a hang\n", round_,
                     static_cast<long long>(limit.count()));
        std::abort();
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable woken_;
  bool stopping_ = false;                                                // guarded by mutex_
  int round_ = 0;                                                        // guarded by mutex_
  std::chrono::steady_clock::time_point lastPet_ = std::chrono::steady_clock::now();  // guarded by mutex_
  std::thread thread_;  // last: starts once the fields above exist
};

class Mutator {
 public:
  Mutator(OverlayDisk& disk, const FatGeometry& geometry, std::mt19937& random)
      : disk_(disk), g_(geometry), random_(random) {}

  std::uint32_t Pick(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random_); }

  void Store(std::uint64_t offset, std::uint64_t value, std::uint32_t width) {
    for (std::uint32_t i = 0; i < width; ++i) {
      disk_.Mutable((offset + i) / kSector)[(offset + i) % kSector] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
    }
  }

  // A value that breaks things: 0, 1, all ones, a power of two, just past a limit, or random.
  std::uint64_t Nasty(std::uint32_t width) {
    const std::uint64_t all = width >= 8 ? ~0ull : ((1ull << (8 * width)) - 1);
    switch (Pick(7)) {
      case 0: return 0;
      case 1: return 1;
      case 2: return all;
      case 3: return 1ull << Pick(8 * width);
      case 4: return g_.clusterCount + 2 + Pick(4);
      case 5: return all - Pick(16);
      default: return random_() & all;
    }
  }

  void BootField() {
    static constexpr std::pair<std::uint32_t, std::uint32_t> kFields[] = {
        {11, 2}, {13, 1}, {14, 2}, {16, 1}, {17, 2}, {19, 2}, {22, 2}, {32, 4}, {36, 4}, {40, 2}, {44, 4}, {48, 2}};
    const auto [offset, width] = kFields[Pick(std::size(kFields))];
    Store(offset, Nasty(width), width);
  }

  void FatEntry() {
    const std::uint32_t cluster = 2 + Pick(std::min<std::uint32_t>(g_.clusterCount, 400));
    const std::uint64_t fatStart = static_cast<std::uint64_t>(g_.FatSector(Pick(2) == 0 ? 0 : g_.fatCount - 1)) * kSector;
    std::uint64_t value = Pick(3) == 0 ? 2 + Pick(cluster) : Nasty(4);  // a link backwards makes a loop
    switch (g_.type) {
      case FatType::Fat12: {
        const std::uint64_t at = fatStart + cluster + cluster / 2;
        Store(at, value & 0xFF, 1);  // a byte of the entry and of its neighbour
        break;
      }
      case FatType::Fat16: Store(fatStart + cluster * 2ull, value, 2); break;
      case FatType::Fat32: Store(fatStart + cluster * 4ull, value, 4); break;
    }
  }

  // A field of one of the first entries of the root or of a folder near the start of the data.
  void DirectoryField() {
    const std::uint64_t sector = g_.type == FatType::Fat32 || Pick(2) == 0
                                     ? g_.ClusterSector(2 + Pick(std::min<std::uint32_t>(g_.clusterCount, 12)))
                                     : g_.rootDirSector;
    const std::uint64_t entry = sector * kSector + 32ull * Pick(16);
    static constexpr std::pair<std::uint32_t, std::uint32_t> kFields[] = {{0, 1}, {11, 1}, {13, 1}, {20, 2},
                                                                          {26, 2}, {28, 4}, {1, 2},  {30, 2}};
    const auto [offset, width] = kFields[Pick(std::size(kFields))];
    Store(entry + offset, Nasty(width), width);
  }

  void RandomBytes() {
    const std::uint64_t region = static_cast<std::uint64_t>(g_.firstDataSector + 16) * kSector;
    for (std::uint32_t i = 1 + Pick(16); i > 0; --i) Store(random_() % region, random_() & 0xFF, 1);
  }

  void Mutate() {
    for (std::uint32_t i = 1 + Pick(6); i > 0; --i) {
      switch (Pick(10)) {
        case 0: case 1: BootField(); break;
        case 2: case 3: case 4: FatEntry(); break;
        case 5: case 6: case 7: DirectoryField(); break;
        default: RandomBytes(); break;
      }
    }
  }

 private:
  OverlayDisk& disk_;
  const FatGeometry& g_;
  std::mt19937& random_;
};

// Reads what can be read, at most a few levels deep and a few megabytes per file.
void Walk(FatVolume& volume, const std::u16string& folder, int depth, std::vector<std::u16string>& files,
          std::vector<std::u16string>& folders) {
  auto listing = volume.List(folder);
  if (!listing) return;
  for (const FileInfo& info : *listing) {
    const std::u16string path = folder.empty() ? info.name : folder + u"/" + info.name;
    (void)volume.Stat(path);
    if (info.isDirectory) {
      folders.push_back(path);
      if (depth < 5) Walk(volume, path, depth + 1, files, folders);
      continue;
    }
    files.push_back(path);
    auto file = volume.Open(path);
    if (!file) continue;
    std::vector<std::byte> buffer(64 * 1024);
    for (std::uint64_t offset = 0; offset < 2 * 1024 * 1024; offset += buffer.size()) {
      auto read = file->Read(offset, buffer);
      if (!read || *read < buffer.size()) break;
    }
  }
}

// Changes of every kind; any may fail on a damaged volume.
void Exercise(FatVolume& volume, std::mt19937& random) {
  std::vector<std::u16string> files;
  std::vector<std::u16string> folders;
  Walk(volume, u"", 0, files, folders);
  auto pick = [&random](const std::vector<std::u16string>& from) {
    return from.empty() ? std::u16string(u"missing") : from[random() % from.size()];
  };
  if (auto file = volume.Create(u"A New File With A Long Name.txt", false)) (void)file->Write(0, Pattern(3000, 1));
  if (auto file = volume.Open(pick(files))) {
    (void)file->Write(random() % 5000, Pattern(2000, 2));
    (void)file->Truncate(random() % 9000);
  }
  (void)volume.MakeDirectory(pick(folders) + u"/New Folder");
  (void)volume.Rename(pick(files), pick(folders) + u"/renamed.bin");
  (void)volume.Rename(pick(folders), u"Moved Folder");
  (void)volume.Delete(pick(files));
  (void)volume.RemoveDirectory(pick(folders));
  (void)volume.Truncate(pick(files), 0);
  (void)volume.SetTimes(pick(files), TimeUpdate{});
  files.clear();
  folders.clear();
  Walk(volume, u"", 0, files, folders);
  (void)volume.Stats();
  (void)volume.Flush();
}

struct FuzzCase {
  const char* name;
  std::uint64_t sectors;
  FatType type;
};

class Fuzz : public ::testing::TestWithParam<FuzzCase> {};

TEST_P(Fuzz, DamagedVolumesNeverCrashHangOrWriteOutsideThemselves) {
  const auto base = MakeBase(GetParam().sectors, GetParam().type);
  std::vector<std::byte> bootSector(base->begin(), base->begin() + kSector);
  const FatGeometry geometry = *ParseBootSector(bootSector);
  std::mt19937 random(static_cast<unsigned>(GetParam().sectors));
  constexpr int kRounds = 1000;
  const auto started = std::chrono::steady_clock::now();
  Watchdog watchdog(std::chrono::seconds(30));
  int mounted = 0;
  int round = 0;
  for (; round < kRounds && std::chrono::steady_clock::now() - started < std::chrono::seconds(15); ++round) {
    watchdog.Pet(round);
    auto disk = std::make_shared<OverlayDisk>(base);
    Mutator(*disk, geometry, random).Mutate();
    disk->ForgetWrites();
    auto volume = FatVolume::Mount(disk);
    if (!volume) continue;
    ++mounted;
    const std::uint64_t volumeEnd = static_cast<std::uint64_t>((*volume)->geometry().totalSectors) *
                                    ((*volume)->geometry().bytesPerSector / kSector);
    Exercise(**volume, random);
    volume->reset();
    if (disk->highestWritten()) {
      EXPECT_LT(*disk->highestWritten(), volumeEnd) << "round " << round;
    }
  }
  // Most damage leaves a volume that mounts, so the file system itself was exercised.
  EXPECT_GT(mounted, round / 2);
}

INSTANTIATE_TEST_SUITE_P(Fat, Fuzz,
                         ::testing::Values(FuzzCase{"Fat12", 4096, FatType::Fat12},
                                           FuzzCase{"Fat16", 16384, FatType::Fat16},
                                           FuzzCase{"Fat32", 70000, FatType::Fat32}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
