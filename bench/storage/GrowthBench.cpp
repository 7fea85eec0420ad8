// What growing a volume adds to a mount: a 64 MiB card made 256 MiB since its last mount
// (located, grown, mounted, unmounted) against a card made at 256 MiB (the same steps, the
// growth finding nothing to do). The disks are image files, as cards are files, and every flush
// reaches the file's storage.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "platform/storage/device/ImageFileDevice.h"
#include "platform/storage/device/PartitionView.h"
#include "platform/storage/disk/DiskGrowth.h"
#include "platform/storage/disk/Mbr.h"
#include "platform/storage/fat/FatVolume.h"
#include "platform/storage/fat/Formatter.h"
#include "tests/support/TempDevice.h"

namespace {

using namespace platform::storage;

constexpr std::uint64_t kSmallCard = 64ull << 20;
constexpr std::uint64_t kLargeCard = 256ull << 20;

std::shared_ptr<BlockDevice> OpenImage(const std::filesystem::path& image) {
  auto opened = ImageFileDevice::Open(image, ImageFileDevice::Access::ReadWrite);
  return opened ? std::shared_ptr<BlockDevice>(std::move(*opened)) : nullptr;
}

// Partitioned and formatted as the storage manager does a new card.
bool MakeCard(const std::filesystem::path& image, std::uint64_t bytes) {
  auto created = ImageFileDevice::Create(image, bytes);
  if (!created) return false;
  std::shared_ptr<BlockDevice> disk(std::move(*created));
  Result<VolumeLocation> location = PartitionWholeDisk(*disk);
  if (!location) return false;
  auto view = PartitionView::Create(disk, location->firstSector, location->sectorCount);
  if (!view) return false;
  fat::FormatOptions options;
  options.hiddenSectors = static_cast<std::uint32_t>(location->firstSector);
  return fat::FormatVolume(**view, options).ok();
}

// The storage manager's part of a mount and a dismount. Answers the volume's cluster count.
std::uint32_t MountOnce(const std::filesystem::path& image) {
  std::shared_ptr<BlockDevice> disk = OpenImage(image);
  if (!disk) return 0;
  Result<VolumeLocation> location = LocateVolume(*disk);
  if (!location) return 0;
  location = GrowVolumeToDisk(disk, *location);
  if (!location) return 0;
  auto view = PartitionView::Create(disk, location->firstSector, location->sectorCount);
  if (!view) return 0;
  auto volume = fat::FatVolume::Mount(std::shared_ptr<BlockDevice>(std::move(*view)));
  if (!volume) return 0;
  const std::uint32_t clusters = (*volume)->geometry().clusterCount;
  return (*volume)->Unmount().ok() ? clusters : 0;
}

void BM_MountCardMadeLarger(benchmark::State& state) {
  testing_support::TempDevice temp;
  const std::filesystem::path original = temp.folder() / "original.img";
  const std::filesystem::path card = temp.folder() / "card.img";
  if (!MakeCard(original, kSmallCard)) {
    state.SkipWithError("no card");
    return;
  }
  std::uint32_t clusters = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::copy_file(original, card, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(card, kLargeCard);
    // The copy reaches the disk before the clock runs, so the mount's flushes do not carry it.
    if (std::shared_ptr<BlockDevice> copied = OpenImage(card); !copied || !copied->Flush()) {
      state.SkipWithError("no copy");
    }
    state.ResumeTiming();
    clusters = MountOnce(card);
    if (clusters == 0) state.SkipWithError("mount failed");
  }
  state.counters["clusters"] = clusters;
}
BENCHMARK(BM_MountCardMadeLarger)->Unit(benchmark::kMillisecond);

void BM_MountCardMadeAtThatSize(benchmark::State& state) {
  testing_support::TempDevice temp;
  const std::filesystem::path card = temp.folder() / "card.img";
  if (!MakeCard(card, kLargeCard)) {
    state.SkipWithError("no card");
    return;
  }
  std::uint32_t clusters = 0;
  for (auto _ : state) {
    clusters = MountOnce(card);
    if (clusters == 0) state.SkipWithError("mount failed");
  }
  state.counters["clusters"] = clusters;
}
BENCHMARK(BM_MountCardMadeAtThatSize)->Unit(benchmark::kMillisecond);

}  // namespace
