// A crash at any point of a run of writes: the device stops taking writes after a random count
// of sectors, as when the process dies, and the volume is dropped without an unmount. Mounting
// the image again finds it dirty, repairs it, reads back every file that was closed before the
// cut, and leaves a volume that fsck.fat -n passes.
#include <gtest/gtest.h>

#include <map>

#include "platform/core/Text.h"
#include "platform/storage/fat/Formatter.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/FaultInjectingDevice.h"
#include "tests/support/MemoryDisk.h"

namespace storage_test {
namespace {

using namespace platform::storage::fat;
using platform::storage::FaultInjectingDevice;
using platform::storage::MemoryDisk;

using Contents = std::map<std::u16string, std::vector<std::byte>>;

std::u16string Number(std::size_t n) { return platform::Utf8ToUtf16(std::to_string(n)); }

// Writes `data` through `file` in pieces; false unless every byte went in.
bool WriteAll(FatFile& file, std::uint64_t offset, std::span<const std::byte> data) {
  for (std::size_t at = 0; at < data.size();) {
    const std::size_t piece = std::min<std::size_t>(4000, data.size() - at);
    Result<std::size_t> written = file.Write(offset + at, data.subspan(at, piece));
    if (!written || *written != piece) return false;
    at += piece;
  }
  return true;
}

// Folders, files written in pieces and closed, one file kept open across many steps, deletes,
// renames, folder moves, truncations and write-backs. Stops at the first failure; `closed` holds
// each file whose last change ended with a successful close, as it should read back. Anything a
// step may leave half done leaves `closed` before the step starts.
bool Workload(FatVolume& volume, Contents& closed) {
  std::mt19937 random(42);
  for (std::size_t i = 0; i < 4; ++i) {
    if (!volume.MakeDirectory(u"Folder " + Number(i))) return false;
  }
  std::vector<std::u16string> names;
  auto pickName = [&]() -> std::u16string { return names[random() % names.size()]; };
  std::optional<FatFile> journal;
  std::uint64_t journalBytes = 0;
  for (std::size_t i = 0; i < 36; ++i) {
    const std::u16string path = u"Folder " + Number(i % 4) + u"/File number " + Number(i) + u" of the run.bin";
    auto file = volume.Create(path, true);
    if (!file) return false;
    const std::vector<std::byte> data = RandomBytes(random, 1 + random() % 20000);
    if (!WriteAll(*file, 0, data) || !file->Close()) return false;
    closed[path] = data;
    names.push_back(path);

    if (i % 9 == 0) {
      if (journal && !journal->Close()) return false;
      Result<FatFile> opened = volume.Create(u"Journal " + Number(i) + u".log", true);
      if (!opened) return false;
      journal = std::move(*opened);
      journalBytes = 0;
    }
    const std::vector<std::byte> entry = RandomBytes(random, 300 + random() % 3000);
    if (!WriteAll(*journal, journalBytes, entry)) return false;
    journalBytes += entry.size();

    if (i % 3 == 2) {
      const std::u16string victim = pickName();
      closed.erase(victim);
      std::erase(names, victim);
      if (!volume.Delete(victim)) return false;
    }
    if (i % 5 == 4) {
      const std::u16string from = pickName();
      const std::u16string to = u"Folder " + Number((i + 1) % 4) + u"/Moved " + Number(i) + u".bin";
      closed.erase(from);
      std::erase(names, from);
      if (!volume.Rename(from, to)) return false;
      names.push_back(to);
    }
    if (i % 7 == 6) {
      const std::u16string cut = pickName();
      closed.erase(cut);
      if (!volume.Truncate(cut, random() % 6000)) return false;
    }
    if (i % 12 == 11) {
      // A folder moves, so its ".." changes with its entry.
      const std::u16string box = u"Box " + Number(i);
      if (!volume.MakeDirectory(box)) return false;
      auto inside = volume.Create(box + u"/inside.txt", true);
      if (!inside || !WriteAll(*inside, 0, RandomBytes(random, 700)) || !inside->Close()) return false;
      if (!volume.Rename(box, u"Folder 0/" + box + u" moved")) return false;
    }
    if (i % 4 == 3 && !volume.WriteBack()) return false;
  }
  return !journal || journal->Close();
}

// Reads every folder and file; the count of failures.
int WalkAll(FatVolume& volume, const std::u16string& folder) {
  auto listing = volume.List(folder);
  if (!listing) return 1;
  int failures = 0;
  for (const FileInfo& info : *listing) {
    const std::u16string path = folder.empty() ? info.name : folder + u"/" + info.name;
    failures += info.isDirectory ? WalkAll(volume, path) : (ReadWhole(volume, path) ? 0 : 1);
  }
  return failures;
}

struct CrashCase {
  FatType type;
  std::uint64_t sectors;
};

class CrashRepair : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashRepair, ACrashAnywhereIsRepairedAtTheNextMountAndClosedFilesSurvive) {
  MemoryDisk fresh(GetParam().sectors);
  FormatOptions format;
  format.type = GetParam().type;
  format.bytesPerCluster = 512;
  ASSERT_TRUE(IsOk(FormatVolume(fresh, format)));
  const std::vector<std::byte> freshBytes = fresh.Snapshot();

  // The whole run, to know how many sectors it writes after the mount.
  std::uint64_t total = 0;
  {
    auto device = std::make_shared<FaultInjectingDevice>(std::make_shared<MemoryDisk>(freshBytes, 512));
    auto volume = FatVolume::Mount(device);
    ASSERT_TRUE(IsOk(volume));
    const std::uint64_t atMount = device->sectorsWritten();
    Contents closed;
    ASSERT_TRUE(Workload(**volume, closed));
    ASSERT_TRUE(IsOk((*volume)->Unmount()));
    total = device->sectorsWritten() - atMount;
    ASSERT_GT(total, 200u);
  }

  Scratch scratch;
  std::mt19937 random(static_cast<unsigned>(GetParam().type));
  for (int cut = 0; cut < 24; ++cut) {
    const std::uint64_t budget = std::uniform_int_distribution<std::uint64_t>(0, total - 1)(random);
    SCOPED_TRACE("crash after " + std::to_string(budget) + " of " + std::to_string(total) + " sectors");
    auto disk = std::make_shared<MemoryDisk>(freshBytes, 512);
    Contents closed;
    {
      auto device = std::make_shared<FaultInjectingDevice>(disk);
      auto volume = FatVolume::Mount(device);
      ASSERT_TRUE(IsOk(volume));
      device->FailWritesAfter(budget);
      (void)Workload(**volume, closed);  // stops at the cut, unless the cut falls in the end
    }  // dropped: its last write-back fails like every write after the cut
    ASSERT_TRUE(ImageMarkedDirty(disk->Snapshot()));

    std::vector<std::string> lines;
    MountOptions options;
    options.report = [&lines](std::string_view line) { lines.emplace_back(line); };
    auto volume = FatVolume::Mount(disk, options);
    ASSERT_TRUE(IsOk(volume));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "not cleanly unmounted: checking");
    EXPECT_TRUE(lines.back().starts_with("check done: "));
    for (const auto& [path, data] : closed) {
      auto back = ReadWhole(**volume, path);
      ASSERT_TRUE(IsOk(back)) << platform::Utf16ToUtf8(path);
      EXPECT_TRUE(*back == data) << platform::Utf16ToUtf8(path);
    }
    EXPECT_EQ(WalkAll(**volume, u""), 0);
    ASSERT_TRUE(IsOk((*volume)->Unmount()));

    const auto image = scratch.Path("crashed.img");
    SaveImage(disk->Snapshot(), image);
    const ToolResult check = scratch.Check(image);
    EXPECT_EQ(check.exitCode, 0) << check.output;
    if (::testing::Test::HasFailure()) {
      for (const std::string& line : lines) ADD_FAILURE() << "report: " << line;
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fat, CrashRepair,
                         ::testing::Values(CrashCase{FatType::Fat12, 4096}, CrashCase{FatType::Fat16, 32768},
                                           CrashCase{FatType::Fat32, 81920}),
                         [](const auto& test) { return "Fat" + std::to_string(static_cast<int>(test.param.type)); });

}  // namespace
}  // namespace storage_test
