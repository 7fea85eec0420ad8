// Writes that fail part way, as when a card is pulled: the volume left behind still mounts, and
// fsck.fat -a repairs a copy of it into a volume that fsck.fat -n passes and we read in full.
#include <gtest/gtest.h>

#include "platform/core/Text.h"
#include "platform/storage/fat/FatVolume.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/FaultInjectingDevice.h"

namespace storage_test {
namespace {

using namespace platform::storage::fat;
using platform::storage::FaultInjectingDevice;

// Where each write-back of metadata began and ended, in sectors written.
using Windows = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// A fixed mix of folder and file work with regular flushes; stops at the first failure and
// says whether it got to the end. With `windows`, records where each write-back fell.
bool Workload(FatVolume& volume, const FaultInjectingDevice& device, Windows* windows = nullptr) {
  auto recorded = [&](auto writeBack) {
    const std::uint64_t before = device.sectorsWritten();
    const Status done = writeBack();
    if (windows) windows->emplace_back(before, device.sectorsWritten());
    return done.ok();
  };
  std::mt19937 random(99);
  std::vector<std::u16string> files;
  for (int i = 0; i < 5; ++i) {
    if (!volume.MakeDirectory(u"Folder " + platform::Utf8ToUtf16(std::to_string(i)))) return false;
  }
  for (int i = 0; i < 40; ++i) {
    const std::u16string folder = u"Folder " + platform::Utf8ToUtf16(std::to_string(i % 5));
    const std::u16string path = folder + u"/File number " + platform::Utf8ToUtf16(std::to_string(i)) + u" of the run.bin";
    auto file = volume.Create(path, true);
    if (!file) return false;
    const auto data = RandomBytes(random, random() % 30000);
    for (std::size_t at = 0; at < data.size(); at += 7000) {
      if (!file->Write(at, std::span(data).subspan(at, std::min<std::size_t>(7000, data.size() - at)))) return false;
    }
    if (!recorded([&] { return file->Close(); })) return false;
    files.push_back(path);
    if (i % 3 == 2) {
      const std::u16string moved = u"Folder " + platform::Utf8ToUtf16(std::to_string((i + 1) % 5)) + u"/Moved " +
                                   platform::Utf8ToUtf16(std::to_string(i));
      if (!volume.Rename(files.back(), moved)) return false;
      files.back() = moved;
    }
    if (i % 4 == 3 && !volume.Delete(files[files.size() / 2])) return false;
    if (i % 4 == 3) files.erase(files.begin() + static_cast<std::ptrdiff_t>(files.size() / 2));
    if (i % 5 == 4 && !volume.Truncate(files.front(), random() % 5000)) return false;
    if (i % 6 == 5 && !recorded([&] { return volume.Flush(); })) return false;
  }
  return recorded([&] { return volume.Flush(); });
}

// Reads every folder and file; the count of failures.
int WalkAll(FatVolume& volume, const std::u16string& folder, int depth = 0) {
  auto listing = volume.List(folder);
  if (!listing) return 1;
  int failures = 0;
  for (const FileInfo& info : *listing) {
    const std::u16string path = folder.empty() ? info.name : folder + u"/" + info.name;
    if (info.isDirectory) {
      if (depth < 8) failures += WalkAll(volume, path, depth + 1);
    } else if (!ReadWhole(volume, path)) {
      ++failures;
    }
  }
  return failures;
}

struct FaultCase {
  int fatBits;
  std::uint32_t kib;
  std::vector<std::string> options;
};

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, APartWrittenVolumeMountsAndFsckRepairsIt) {
  Scratch scratch;
  // How many sectors the whole run writes and where its metadata write-backs fall, so the cuts
  // land all through it and inside write-backs (which tear the metadata itself).
  std::uint64_t total = 0;
  Windows windows;
  {
    const auto image = scratch.MakePeerImage("whole.img", GetParam().fatBits, GetParam().kib, GetParam().options);
    auto device = std::make_shared<FaultInjectingDevice>(OpenImage(image));
    auto volume = FatVolume::Mount(device);
    ASSERT_TRUE(IsOk(volume));
    ASSERT_TRUE(Workload(**volume, *device, &windows));
    total = device->sectorsWritten();
    ASSERT_GT(total, 100u);
  }
  std::vector<std::uint64_t> budgets;
  for (std::uint64_t cut = 1; cut <= 4; ++cut) budgets.push_back(total * cut / 5 + cut);
  for (std::size_t i = 0; i < windows.size() && budgets.size() < 12; i += 2) {
    const auto [first, last] = windows[i];
    if (last - first >= 2) budgets.push_back(first + (last - first) / 2);
  }
  ASSERT_GE(budgets.size(), 8u);
  for (const std::uint64_t budget : budgets) {
    SCOPED_TRACE("failing after " + std::to_string(budget) + " of " + std::to_string(total) + " sectors");
    const auto image = scratch.MakePeerImage("cut.img", GetParam().fatBits, GetParam().kib, GetParam().options);
    {
      auto device = std::make_shared<FaultInjectingDevice>(OpenImage(image));
      device->FailWritesAfter(budget);
      auto volume = FatVolume::Mount(device);
      ASSERT_TRUE(IsOk(volume));
      EXPECT_FALSE(Workload(**volume, *device));
      EXPECT_EQ(device->sectorsWritten(), budget);
    }
    const auto copy = scratch.Path("repaired.img");
    std::filesystem::copy_file(image, copy, std::filesystem::copy_options::overwrite_existing);

    MountOptions readOnly;
    readOnly.readOnly = true;
    auto damaged = FatVolume::Mount(OpenImage(image), readOnly);
    ASSERT_TRUE(IsOk(damaged));
    (void)WalkAll(**damaged, u"");  // damage may show as errors, never as a crash

    const ToolResult repair = scratch.Run({"fsck.fat", "-a", copy.string()});
    EXPECT_TRUE(repair.exitCode == 0 || repair.exitCode == 1) << repair.output << repair.errors;
    const ToolResult check = scratch.Check(copy);
    EXPECT_EQ(check.exitCode, 0) << repair.output << check.output;
    auto repaired = FatVolume::Mount(OpenImage(copy));
    ASSERT_TRUE(IsOk(repaired));
    EXPECT_EQ(WalkAll(**repaired, u""), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Fat, FaultTest,
                         ::testing::Values(FaultCase{12, 4096, {"-s", "2"}}, FaultCase{16, 16384, {"-s", "1"}},
                                           FaultCase{32, 40000, {"-s", "1"}}),
                         [](const auto& test) { return "Fat" + std::to_string(test.param.fatBits); });

}  // namespace
}  // namespace storage_test
