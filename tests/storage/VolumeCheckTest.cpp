// The dirty mark and the check at mount: a volume is marked dirty on the device while mounted and
// clean after Unmount, as fsck.fat reads it; a volume found marked is checked and repaired, each
// fault built here byte by byte on a volume of our formatter, and fsck.fat passes the result.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "platform/core/Text.h"
#include "platform/storage/fat/FatConstants.h"
#include "tests/storage/VolumeFixture.h"
#include "tests/support/FaultInjectingDevice.h"

namespace storage_test {
namespace {

using namespace platform::storage::fat;
using platform::storage::FaultInjectingDevice;
using platform::storage::MemoryDisk;

// 512-byte sectors, which the scene also uses as its cluster size.
constexpr std::uint32_t kSector = 512;
// 1400 bytes need ceil(1400 / 512) = 3 clusters, with 376 bytes in the last one.
constexpr std::size_t kFileBytes = 1400;  // three clusters of 512 bytes

// Edits a volume's FAT and root folder entries on the disk directly, as damage would.
class RawVolume {
 public:
  // Reads sector 0 once and keeps the parsed geometry; value() requires that the boot sector
  // parses.
  explicit RawVolume(MemoryDisk& disk) : disk_(disk) {
    std::vector<std::byte> boot(kSector);
    EXPECT_TRUE(IsOk(disk_.Read(0, 1, boot)));
    g_ = ParseBootSector(boot).value();
  }
  const FatGeometry& geometry() const { return g_; }

  // FAT12 packs two 12-bit entries into three bytes. The code reads the two bytes at the entry's
  // offset and takes the high 12 bits for an odd cluster and the low 12 for an even one. For
  // example, cluster 5 starts at byte 7 and is word >> 4. FAT32 entries lose their top bits to
  // kFat32EntryMask.
  std::uint32_t Fat(std::uint32_t cluster, std::uint32_t copy = 0) {
    const std::uint64_t at = FatByte(cluster, copy);
    switch (g_.type) {
      case FatType::Fat12: {
        const std::uint32_t word = Load(at, 2);
        return (cluster & 1) != 0 ? word >> 4 : word & 0xFFF;
      }
      case FatType::Fat16: return Load(at, 2);
      case FatType::Fat32: return Load(at, 4) & kFat32EntryMask;
    }
    return 0;
  }
  // Sets the entry in every FAT copy, or in `onlyCopy`.
  void SetFat(std::uint32_t cluster, std::uint32_t value, std::optional<std::uint32_t> onlyCopy = {}) {
    // For FAT12 the byte shared with the neighbouring entry keeps the neighbour's nibble: an odd
    // cluster keeps the low 4 bits and an even one the high 4. FAT32 keeps the bits outside
    // kFat32EntryMask. onlyCopy lets a test make the copies disagree.
    for (std::uint32_t copy = 0; copy < g_.fatCount; ++copy) {
      if (onlyCopy && copy != *onlyCopy) continue;
      const std::uint64_t at = FatByte(cluster, copy);
      switch (g_.type) {
        case FatType::Fat12: {
          const std::uint32_t word = Load(at, 2);
          Store(at, 2, (cluster & 1) != 0 ? (word & 0x000F) | (value << 4) : (word & 0xF000) | (value & 0xFFF));
          break;
        }
        case FatType::Fat16: Store(at, 2, value); break;
        case FatType::Fat32: Store(at, 4, (Load(at, 4) & ~kFat32EntryMask) | value); break;
      }
    }
  }
  std::uint32_t EndOfChain() const { return g_.EndOfChainMark(); }

  // Stops at the first value that is not a data cluster (end mark, free, bad or out of range). The
  // cap of 100 ends a looping chain.
  std::vector<std::uint32_t> Chain(std::uint32_t first) {
    std::vector<std::uint32_t> chain;
    for (std::uint32_t cluster = first; g_.IsDataCluster(cluster) && chain.size() < 100; cluster = Fat(cluster)) {
      chain.push_back(cluster);
    }
    return chain;
  }

  // The root folder's short entry named `name` (11 bytes, as stored).
  std::uint32_t Size(std::string_view name) { return Load(Entry(name) + 28, 4); }
  // Byte 28 of the 32-byte entry holds the four-byte file size. Names are given in stored form,
  // such as "B       BIN".
  void SetSize(std::string_view name, std::uint32_t size) { Store(Entry(name) + 28, 4, size); }
  // Only the first byte is overwritten. The FAT chain stays taken, so a check finds it as a lost
  // chain.
  void Erase(std::string_view name) { Store(Entry(name), 1, kEntryDeleted); }
  // Sets bit 0 of the state byte, the mark the volume reads as not cleanly unmounted. A zero
  // stateOffset fails the test first.
  void MarkDirty() {
    ASSERT_NE(g_.stateOffset, 0u);
    Store(g_.stateOffset, 1, Load(g_.stateOffset, 1) | 1);
  }

 private:
  // FAT12 uses cluster + cluster/2 (cluster 7 gives byte 10), FAT16 uses 2 * cluster and FAT32
  // uses 4 * cluster. Each is added to the first byte of the chosen FAT copy.
  std::uint64_t FatByte(std::uint32_t cluster, std::uint32_t copy) const {
    const std::uint64_t offset = g_.type == FatType::Fat12 ? cluster + cluster / 2 : cluster * (g_.type == FatType::Fat16 ? 2ull : 4ull);
    return static_cast<std::uint64_t>(g_.FatSector(copy)) * kSector + offset;
  }
  // On FAT32 the root folder starts at the root cluster's sector; otherwise it starts at the fixed
  // root sector. Only the first 16 entries are compared. With no match a failure is recorded and
  // the first entry's offset is returned, so a following edit lands there.
  std::uint64_t Entry(std::string_view name) {
    const std::uint64_t first = static_cast<std::uint64_t>(g_.type == FatType::Fat32 ? g_.ClusterSector(g_.rootCluster)
                                                                                     : g_.rootDirSector) * kSector;
    for (std::uint64_t at = first; at < first + 16 * kDirEntrySize; at += kDirEntrySize) {
      std::string stored;
      for (std::uint64_t i = 0; i < 11; ++i) stored.push_back(static_cast<char>(Load(at + i, 1)));
      if (stored == name) return at;
    }
    ADD_FAILURE() << "no entry " << name;
    return first;
  }
  // Little-endian, one sector read per byte, so a value that straddles a sector boundary (as a
  // FAT12 entry can) is read whole.
  std::uint32_t Load(std::uint64_t at, int bytes) {
    std::vector<std::byte> sector(kSector);
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      const std::uint64_t byte = at + static_cast<std::uint64_t>(i);
      EXPECT_TRUE(IsOk(disk_.Read(byte / kSector, 1, sector)));
      value |= std::to_integer<std::uint32_t>(sector[byte % kSector]) << (8 * i);
    }
    return value;
  }
  // A read-modify-write of the containing sector for each byte, so the bytes around the value
  // survive.
  void Store(std::uint64_t at, int bytes, std::uint32_t value) {
    std::vector<std::byte> sector(kSector);
    for (int i = 0; i < bytes; ++i) {
      const std::uint64_t byte = at + static_cast<std::uint64_t>(i);
      EXPECT_TRUE(IsOk(disk_.Read(byte / kSector, 1, sector)));
      sector[byte % kSector] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
      EXPECT_TRUE(IsOk(disk_.Write(byte / kSector, 1, sector)));
    }
  }

  MemoryDisk& disk_;
  FatGeometry g_;
};

// A cleanly unmounted volume of our formatter holding KEEP.TXT, A.BIN and B.BIN (three clusters
// each, in that order in the root folder), and DIR\IN.BIN.
class Scene {
 public:
  // The file contents are seeded with the FAT type, so each type gets different bytes and every
  // run repeats them. The first clusters and the free count are taken while mounted. Unmount
  // happens before RawVolume reads the disk, so the raw edits work on the flushed state and the
  // volume starts clean.
  explicit Scene(FatType type) : disk_(std::make_shared<MemoryDisk>(SectorsFor(type))) {
    FormatOptions format;
    format.type = type;
    format.bytesPerCluster = kSector;
    EXPECT_TRUE(IsOk(FormatVolume(*disk_, format)));
    auto volume = FatVolume::Mount(disk_).value();
    std::mt19937 random(static_cast<unsigned>(type));
    for (const char* name : {"KEEP.TXT", "A.BIN", "B.BIN"}) {
      contents_[name] = RandomBytes(random, kFileBytes);
      EXPECT_TRUE(IsOk(WriteWhole(*volume, platform::Utf8ToUtf16(name), contents_[name])));
    }
    EXPECT_TRUE(IsOk(volume->MakeDirectory(u"DIR")));
    contents_["DIR\\IN.BIN"] = RandomBytes(random, kFileBytes);
    EXPECT_TRUE(IsOk(WriteWhole(*volume, u"DIR\\IN.BIN", contents_["DIR\\IN.BIN"])));
    a = volume->Stat(u"A.BIN")->firstCluster;
    b = volume->Stat(u"B.BIN")->firstCluster;
    dir = volume->Stat(u"DIR")->firstCluster;
    freeClean = volume->Stats()->freeClusters;
    EXPECT_TRUE(IsOk(volume->Unmount()));
    raw_.emplace(*disk_);
    aChain = raw_->Chain(a);
    bChain = raw_->Chain(b);
    EXPECT_EQ(aChain.size(), 3u);
    EXPECT_EQ(bChain.size(), 3u);
  }

  // Small volumes of each type with 512-byte clusters.
  static std::uint64_t SectorsFor(FatType type) {
    switch (type) {
      case FatType::Fat12: return 4096;
      case FatType::Fat16: return 8192;
      case FatType::Fat32: return 81920;
    }
    return 0;
  }

  RawVolume& raw() { return *raw_; }
  std::shared_ptr<MemoryDisk> disk() { return disk_; }
  const std::vector<std::byte>& contents(const std::string& name) { return contents_[name]; }

  // Mounts with the lines of the report collected.
  Result<std::shared_ptr<FatVolume>> Mount(bool readOnly = false) {
    // Cleared so that lines holds only the report of this mount; the callback appends each report
    // line.
    lines.clear();
    MountOptions options;
    options.readOnly = readOnly;
    options.report = [this](std::string_view line) { lines.emplace_back(line); };
    return FatVolume::Mount(disk_, options);
  }
  // fsck.fat -n over the disk as it is.
  ToolResult Check() {
    // fsck.fat runs over a saved copy of the disk, so the check never changes the disk itself.
    const auto image = scratch_.Path("checked.img");
    SaveImage(disk_->Snapshot(), image);
    return scratch_.Check(image);
  }

  std::uint32_t a = 0, b = 0, dir = 0;
  std::vector<std::uint32_t> aChain, bChain;
  // The free cluster count of the undamaged volume, the base for every expected count.
  std::uint32_t freeClean = 0;
  std::vector<std::string> lines;

 private:
  Scratch scratch_;
  std::shared_ptr<MemoryDisk> disk_;
  std::optional<RawVolume> raw_;
  std::map<std::string, std::vector<std::byte>> contents_;
};

// Decimal text of a cluster number, for building expected report lines.
std::string C(std::uint32_t cluster) { return std::to_string(cluster); }

// Damage that frees a cluster in the FAT leaves FAT32's FSInfo behind the count.
std::vector<std::string> WithFsInfoLine(Scene& s, std::vector<std::string> lines, std::uint32_t freedByDamage) {
  // Only FAT32 keeps an FSInfo free count, so only there does damage that frees a cluster add this
  // line. For example, a clean count of 1000 with 1 freed gives "1000, counted 1001".
  if (s.raw().geometry().type == FatType::Fat32) {
    lines.push_back("FSInfo free cluster count " + C(s.freeClean) + ", counted " + C(s.freeClean + freedByDamage) +
                    ": corrected");
  }
  return lines;
}

// One fault: the damage done, the report lines it must give (between the first and the last
// line of every check), and what the repaired volume holds.
struct Fault {
  const char* name;
  std::function<std::vector<std::string>(Scene&)> damage;
  // Compared only up to the 1400 written bytes when larger.
  std::size_t aBytes;        // A.BIN's size after the repair (its first bytes are as written)
  std::optional<std::size_t> bBytes;  // B.BIN's, or nothing when it is gone
  // Added to freeClean to get the expected free count after the repair.
  int freedClusters;         // free clusters after the repair, against the clean volume
};

const Fault kFaults[] = {
    {"LostChain",
     [](Scene& s) {
       // B.BIN's entry goes, but its 3 clusters stay linked and taken, so the repair frees them.
       s.raw().Erase("B       BIN");
       return std::vector<std::string>{"lost chain of 3 clusters from cluster " + C(s.bChain[0]) + ": freed"};
     },
     kFileBytes, std::nullopt, 3},
    {"CrossLink",
     [](Scene& s) {
       // B's first cluster is linked into A's second. A comes first in the root folder and keeps
       // that cluster, so B is cut to 1 cluster (size 512), and B's own second and third clusters
       // become a lost chain of 2.
       s.raw().SetFat(s.bChain[0], s.aChain[1]);
       return std::vector<std::string>{
           "\\B.BIN: chain after cluster " + C(s.bChain[0]) + " meets cluster " + C(s.aChain[1]) +
               ", which a chain met earlier holds: cut there",
           "\\B.BIN: size 1400 needs 3 clusters, its chain holds 1: size cut to 512",
           "lost chain of 2 clusters from cluster " + C(s.bChain[1]) + ": freed"};
     },
     kFileBytes, 512, 2},
    {"SizeBeyondChain",
     [](Scene& s) {
       // 4000 bytes need ceil(4000 / 512) = 8 clusters. The chain has 3, so the size is cut to 3 *
       // 512 = 1536.
       s.raw().SetSize("A       BIN", 4000);
       return std::vector<std::string>{"\\A.BIN: size 4000 needs 8 clusters, its chain holds 3: size cut to 1536"};
     },
     1536, kFileBytes, 0},
    {"ChainLongerThanSize",
     [](Scene& s) {
       // 100 bytes need 1 cluster, so the other 2 of the chain are freed and the size stays 100.
       s.raw().SetSize("A       BIN", 100);
       return std::vector<std::string>{"\\A.BIN: chain of 3 clusters is longer than its size 100 needs: 2 clusters freed"};
     },
     100, kFileBytes, 2},
    {"EmptyFileWithAChain",
     [](Scene& s) {
       // A size of 0 needs no cluster, so all 3 are freed and A.BIN reads as empty.
       s.raw().SetSize("A       BIN", 0);
       return std::vector<std::string>{"\\A.BIN: chain of 3 clusters is longer than its size 0 needs: 3 clusters freed"};
     },
     0, kFileBytes, 3},
    {"ChainIntoAFreeCluster",
     [](Scene& s) {
       // The damage itself frees A's third cluster, hence the FSInfo line with 1; A keeps 2
       // clusters, 1024 bytes.
       s.raw().SetFat(s.aChain[2], kFreeCluster);
       return WithFsInfoLine(
           s,
           {"\\A.BIN: chain after cluster " + C(s.aChain[1]) + " runs into free cluster " + C(s.aChain[2]) + ": cut there",
            "\\A.BIN: size 1400 needs 3 clusters, its chain holds 2: size cut to 1024"},
           1);
     },
     1024, kFileBytes, 1},
    {"ChainStartingAtAFreeCluster",
     [](Scene& s) {
       // A's first cluster is freed by the damage (1), and the two clusters still linked behind it
       // are freed as a lost chain (2), 3 in all.
       s.raw().SetFat(s.aChain[0], kFreeCluster);
       return WithFsInfoLine(s,
                             {"\\A.BIN: chain starts at free cluster " + C(s.aChain[0]) + ": cut there",
                              "\\A.BIN: size 1400 needs 3 clusters, its chain holds 0: size cut to 0",
                              "lost chain of 2 clusters from cluster " + C(s.aChain[1]) + ": freed"},
                             1);
     },
     0, kFileBytes, 3},
    {"ChainIntoABadCluster",
     [](Scene& s) {
       // A keeps its first cluster (512 bytes) and the third is freed. The bad cluster is counted
       // neither free nor lost, so only 1 cluster is freed.
       s.raw().SetFat(s.aChain[1], s.raw().geometry().BadClusterValue());
       return std::vector<std::string>{
           "\\A.BIN: chain after cluster " + C(s.aChain[0]) + " runs into bad cluster " + C(s.aChain[1]) + ": cut there",
           "\\A.BIN: size 1400 needs 3 clusters, its chain holds 1: size cut to 512",
           "lost chain of 1 cluster from cluster " + C(s.aChain[2]) + ": freed"};
     },
     512, kFileBytes, 1},  // the bad cluster stays taken
    {"ChainOutOfTheVolume",
     [](Scene& s) {
       // One past the highest cluster is no data cluster, so A keeps 1 cluster and the other 2 are
       // lost.
       const std::uint32_t beyond = s.raw().geometry().highestCluster() + 1;
       s.raw().SetFat(s.aChain[0], beyond);
       return std::vector<std::string>{
           "\\A.BIN: chain after cluster " + C(s.aChain[0]) + " links to cluster " + C(beyond) +
               ", which is no data cluster: cut there",
           "\\A.BIN: size 1400 needs 3 clusters, its chain holds 1: size cut to 512",
           "lost chain of 2 clusters from cluster " + C(s.aChain[1]) + ": freed"};
     },
     512, kFileBytes, 2},
    {"Loop",
     [](Scene& s) {
       // The last cluster links back to the first. Cutting there leaves all 3 clusters, so sizes
       // and the free count are unchanged.
       s.raw().SetFat(s.aChain[2], s.aChain[0]);
       return std::vector<std::string>{"\\A.BIN: chain after cluster " + C(s.aChain[2]) + " loops back to cluster " +
                                       C(s.aChain[0]) + ": cut there"};
     },
     kFileBytes, kFileBytes, 0},
    {"FatCopiesDiffer",
     [](Scene& s) {
       // Only copy index 1 changes, and the report numbers it from one as "FAT copy 2". The repair
       // copies the active FAT over it, so nothing is lost or freed.
       s.raw().SetFat(s.aChain[1], s.raw().EndOfChain(), 1);
       return std::vector<std::string>{"FAT copy 2 differs from the active copy in 1 sector: written over from it"};
     },
     kFileBytes, kFileBytes, 0},
};

struct FaultParam {
  Fault fault;
  FatType type;
};

// Gives gtest a readable name for a parameter in failure messages.
void PrintTo(const FaultParam& param, std::ostream* out) {
  *out << param.fault.name << " on FAT" << static_cast<int>(param.type);
}

class VolumeRepair : public ::testing::TestWithParam<FaultParam> {};

// Each fault is damaged, marked dirty and mounted. The report must be the opening line, the
// fault's findings and a count with singular or plural wording. The files must hold what the fault
// table says, fsck.fat must pass the repaired image, and a second mount must find the volume
// clean.
TEST_P(VolumeRepair, ADirtyVolumeIsRepairedReportedAndPassesFsck) {
  Scene scene(GetParam().type);
  const std::vector<std::string> findings = GetParam().fault.damage(scene);
  scene.raw().MarkDirty();
  auto volume = scene.Mount();
  ASSERT_TRUE(IsOk(volume));
  std::vector<std::string> expected = {"not cleanly unmounted: checking"};
  expected.insert(expected.end(), findings.begin(), findings.end());
  expected.push_back("check done: " + std::to_string(findings.size()) + (findings.size() == 1 ? " finding" : " findings"));
  EXPECT_EQ(scene.lines, expected);

  FatVolume& repaired = **volume;
  EXPECT_EQ(repaired.Stats()->freeClusters, scene.freeClean + static_cast<std::uint32_t>(GetParam().fault.freedClusters));
  const std::vector<std::byte>& a = scene.contents("A.BIN");
  auto aBack = ReadWhole(repaired, u"A.BIN");
  ASSERT_TRUE(IsOk(aBack));
  ASSERT_EQ(aBack->size(), GetParam().fault.aBytes);
  // Only the first min(size, 1400) bytes are compared; bytes past 1400 in a size cut to 1536 are
  // not checked.
  EXPECT_TRUE(std::equal(aBack->begin(), aBack->begin() + static_cast<std::ptrdiff_t>(std::min(aBack->size(), kFileBytes)),
                         a.begin()));
  auto bBack = ReadWhole(repaired, u"B.BIN");
  if (GetParam().fault.bBytes) {
    ASSERT_TRUE(IsOk(bBack));
    ASSERT_EQ(bBack->size(), *GetParam().fault.bBytes);
    EXPECT_TRUE(std::equal(bBack->begin(), bBack->end(), scene.contents("B.BIN").begin()));
  } else {
    // With no B size given, B.BIN must be gone from the repaired volume.
    EXPECT_EQ(ErrorOf(bBack), StorageError::NotFound);
  }
  EXPECT_EQ(ReadWhole(repaired, u"KEEP.TXT").value(), scene.contents("KEEP.TXT"));
  EXPECT_EQ(ReadWhole(repaired, u"DIR\\IN.BIN").value(), scene.contents("DIR\\IN.BIN"));
  ASSERT_TRUE(IsOk(repaired.Unmount()));

  const ToolResult check = scene.Check();
  EXPECT_EQ(check.exitCode, 0) << check.output;
  auto again = scene.Mount();
  ASSERT_TRUE(IsOk(again));
  EXPECT_TRUE(scene.lines.empty());  // repaired and cleanly unmounted: no check
}

// 11 faults on each of 3 FAT types, 33 cases in all.
std::vector<FaultParam> AllFaults() {
  std::vector<FaultParam> params;
  for (FatType type : {FatType::Fat12, FatType::Fat16, FatType::Fat32}) {
    for (const Fault& fault : kFaults) params.push_back({fault, type});
  }
  return params;
}

// Test names join the fault name, "Fat" and the type's integer value.
INSTANTIATE_TEST_SUITE_P(Fat, VolumeRepair, ::testing::ValuesIn(AllFaults()), [](const auto& test) {
  return std::string(test.param.fault.name) + "Fat" + std::to_string(static_cast<int>(test.param.type));
});

class VolumeMarks : public ::testing::TestWithParam<FatType> {};

// Mounting writes the dirty mark at once, so a snapshot taken while mounted looks like a crashed
// volume to fsck.fat. After Unmount the mark is cleared and no FAT copies differ.
TEST_P(VolumeMarks, AMountedVolumeIsDirtyOnTheDeviceAndCleanAfterUnmount) {
  Scene scene(GetParam());
  ASSERT_FALSE(ImageMarkedDirty(scene.disk()->Snapshot()));
  auto volume = scene.Mount();
  ASSERT_TRUE(IsOk(volume));
  EXPECT_TRUE(scene.lines.empty());
  // Abandoned while mounted, as by a crash: fsck.fat finds the mark.
  EXPECT_TRUE(ImageMarkedDirty(scene.disk()->Snapshot()));
  ToolResult check = scene.Check();
  EXPECT_NE(check.exitCode, 0);
  EXPECT_NE(check.output.find("Dirty bit is set"), std::string::npos) << check.output;

  ASSERT_TRUE(IsOk((*volume)->Unmount()));
  EXPECT_FALSE(ImageMarkedDirty(scene.disk()->Snapshot()));
  check = scene.Check();
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(check.output.find("Dirty"), std::string::npos) << check.output;
  EXPECT_EQ(check.output.find("differ"), std::string::npos) << check.output;
}

// A read-only mount and unmount leave every byte as it was. On a damaged dirty volume the check
// only reports: the lost chain stays counted as taken, and even dropping the volume without
// Unmount writes nothing.
TEST_P(VolumeMarks, ReadOnlyMountsWriteNothingAndOnlyReport) {
  Scene scene(GetParam());
  const auto clean = scene.disk()->Snapshot();
  {
    auto volume = scene.Mount(true);
    ASSERT_TRUE(IsOk(volume));
    EXPECT_TRUE(IsOk((*volume)->Unmount()));
  }
  EXPECT_EQ(scene.disk()->Snapshot(), clean);

  scene.raw().Erase("B       BIN");
  scene.raw().MarkDirty();
  const auto damaged = scene.disk()->Snapshot();
  {
    auto volume = scene.Mount(true);
    ASSERT_TRUE(IsOk(volume));
    EXPECT_EQ(scene.lines, (std::vector<std::string>{
                               "not cleanly unmounted: checking, without repair (read-only mount)",
                               "lost chain of 3 clusters from cluster " + C(scene.bChain[0]) + ": not repaired (read-only)",
                               "check done: 1 finding"}));
    EXPECT_EQ((*volume)->Stats()->freeClusters, scene.freeClean);
  }  // dropped without Unmount: still nothing written
  EXPECT_EQ(scene.disk()->Snapshot(), damaged);
}

TEST_P(VolumeMarks, ACleanVolumeIsNotCheckedSoItsFaultStays) {
  Scene scene(GetParam());
  scene.raw().Erase("B       BIN");
  auto volume = scene.Mount();
  ASSERT_TRUE(IsOk(volume));
  EXPECT_TRUE(scene.lines.empty());
  ASSERT_TRUE(IsOk((*volume)->Unmount()));
  EXPECT_NE(scene.Check().exitCode, 0);  // the lost chain is still there
}

// A write that fails on the device leaves the dirty mark in place even after a later successful
// Unmount. The next mount therefore checks, and the result passes fsck.fat.
TEST_P(VolumeMarks, AFailedWriteKeepsTheMarkForTheNextMount) {
  Scene scene(GetParam());
  auto device = std::make_shared<FaultInjectingDevice>(scene.disk());
  auto volume = FatVolume::Mount(device);
  ASSERT_TRUE(IsOk(volume));
  device->FailWritesAfter(0);
  EXPECT_FALSE(IsOk(WriteWhole(**volume, u"A.BIN", std::vector<std::byte>(5000, std::byte{7}))));
  device->Heal();
  ASSERT_TRUE(IsOk((*volume)->Unmount()));
  EXPECT_TRUE(ImageMarkedDirty(scene.disk()->Snapshot()));
  auto again = scene.Mount();
  ASSERT_TRUE(IsOk(again));
  ASSERT_FALSE(scene.lines.empty());
  EXPECT_EQ(scene.lines.front(), "not cleanly unmounted: checking");
  ASSERT_TRUE(IsOk((*again)->Unmount()));
  const ToolResult check = scene.Check();
  EXPECT_EQ(check.exitCode, 0) << check.output;
}

// Freeing DIR's first cluster makes the folder unwalkable. DIR\IN.BIN's clusters cannot then be
// told from lost ones, so the lost chain search is skipped. The summary count excludes the opening
// line: 2 findings, or 3 with FAT32's FSInfo line.
TEST_P(VolumeMarks, AFolderThatCannotBeWalkedIsLeftAloneAndNothingIsTakenForLost) {
  Scene scene(GetParam());
  scene.raw().SetFat(scene.dir, kFreeCluster);
  scene.raw().MarkDirty();
  auto volume = scene.Mount();
  ASSERT_TRUE(IsOk(volume));
  std::vector<std::string> expected = WithFsInfoLine(
      scene,
      {"not cleanly unmounted: checking", "\\DIR: folder's chain starts at free cluster " + C(scene.dir) + ": left alone",
       "lost clusters not looked for: a folder could not be walked"},
      1);
  expected.push_back("check done: " + std::to_string(expected.size() - 1) + " findings");
  EXPECT_EQ(scene.lines, expected);
  // DIR\IN.BIN's clusters are still taken: only the folder's own cluster counts as free.
  EXPECT_EQ((*volume)->Stats()->freeClusters, scene.freeClean + 1);
}

INSTANTIATE_TEST_SUITE_P(Fat, VolumeMarks, ::testing::Values(FatType::Fat12, FatType::Fat16, FatType::Fat32),
                         [](const auto& test) { return "Fat" + std::to_string(static_cast<int>(test.param)); });

}  // namespace
}  // namespace storage_test
