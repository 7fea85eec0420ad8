// The file system's everyday costs on a card-sized volume: streaming a file in and out, small
// random writes, folders of many long names, path lookups and the mount itself.
#include <benchmark/benchmark.h>

#include <random>

#include "platform/core/Text.h"
#include "platform/storage/device/ImageFileDevice.h"
#include "platform/storage/fat/FatVolume.h"
#include "platform/storage/fat/Formatter.h"
#include "tests/support/MemoryDisk.h"
#include "tests/support/TempDevice.h"

namespace {

using namespace platform::storage;
using namespace platform::storage::fat;

// 64 MiB is 67,108,864 bytes, which FreshVolume turns into a MemoryDisk of 131,072 sectors of 512
// bytes.
constexpr std::uint64_t k64MiB = 64ull << 20;
constexpr std::size_t kChunk = 64 * 1024;
// 16 MiB moved in 64 KiB chunks is 256 Write or Read calls per file.
constexpr std::size_t kFileBytes = 16 << 20;

// Formats a memory disk of bytes / 512 sectors and mounts it, returning nullptr if either the
// format or the mount fails.
std::shared_ptr<FatVolume> FreshVolume(std::uint64_t bytes) {
  auto disk = std::make_shared<MemoryDisk>(bytes / 512);
  if (!FormatVolume(*disk)) return nullptr;
  auto volume = FatVolume::Mount(disk);
  return volume ? *volume : nullptr;
}

// Each iteration creates, fills, closes and deletes the file, so every pass starts on an empty
// volume and pays for allocating clusters for all 16 MiB.
void BM_SequentialWrite(benchmark::State& state) {
  auto volume = FreshVolume(k64MiB);
  const std::vector<std::byte> chunk(kChunk, std::byte{0x5A});
  for (auto _ : state) {
    auto file = volume->Create(u"Stream Of Bytes.bin", false);
    for (std::size_t at = 0; at < kFileBytes; at += kChunk) (void)file->Write(at, chunk);
    (void)file->Close();
    (void)volume->Delete(u"Stream Of Bytes.bin");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_SequentialWrite)->Unit(benchmark::kMillisecond);

void BM_SequentialRead(benchmark::State& state) {
  auto volume = FreshVolume(k64MiB);
  std::vector<std::byte> chunk(kChunk, std::byte{0x5A});
  // The file is written once, untimed, and left open; each iteration reads the same 256 chunks
  // back into chunk, overwriting it.
  auto file = volume->Create(u"Stream Of Bytes.bin", false);
  for (std::size_t at = 0; at < kFileBytes; at += kChunk) (void)file->Write(at, chunk);
  for (auto _ : state) {
    for (std::size_t at = 0; at < kFileBytes; at += kChunk) benchmark::DoNotOptimize(file->Read(at, chunk));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond);

void BM_RandomWrite4K(benchmark::State& state) {
  auto volume = FreshVolume(k64MiB);
  auto file = volume->Create(u"database.db", false);
  (void)file->Truncate(kFileBytes);
  const std::vector<std::byte> page(4096, std::byte{1});
  std::mt19937 random(1);
  // Offsets are whole pages: a draw of 5000 gives page 5000 % 4096 = 904, offset 3,702,784; seed 1
  // makes the sequence the same in every run.
  for (auto _ : state) (void)file->Write((random() % (kFileBytes / 4096)) * 4096, page);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_RandomWrite4K);

// Creating and removing a folder of long names: each name is checked against all before it.
void BM_FolderOfLongNames(benchmark::State& state) {
  auto volume = FreshVolume(k64MiB);
  const auto count = static_cast<int>(state.range(0));
  std::vector<std::u16string> names;
  // Names such as "Holiday picture number 42.jpeg" have spaces and run past eight characters, so
  // none fits an 8.3 short name.
  for (int i = 0; i < count; ++i) names.push_back(u"Holiday picture number " + platform::Utf8ToUtf16(std::to_string(i)) + u".jpeg");
  for (auto _ : state) {
    (void)volume->MakeDirectory(u"Pictures");
    for (const std::u16string& name : names) (void)volume->Create(u"Pictures/" + name, true);
    for (const std::u16string& name : names) (void)volume->Delete(u"Pictures/" + name);
    (void)volume->RemoveDirectory(u"Pictures");
  }
  // Items are files created per iteration, so Arg(500) over 3 iterations reports 1500.
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FolderOfLongNames)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_StatDeepPath(benchmark::State& state) {
  auto volume = FreshVolume(k64MiB);
  (void)volume->MakeDirectory(u"My Documents");
  (void)volume->MakeDirectory(u"My Documents/Letters");
  for (int i = 0; i < 200; ++i) {
    (void)volume->Create(u"My Documents/Letters/Letter " + platform::Utf8ToUtf16(std::to_string(i)) + u".txt", true);
  }
  // The path differs in case from the created names, so it finds the file only through
  // case-insensitive matching; letter 199 is the last of the 200 created.
  for (auto _ : state) benchmark::DoNotOptimize(volume->Stat(u"my documents/letters/letter 199.TXT"));
}
BENCHMARK(BM_StatDeepPath)->Unit(benchmark::kMicrosecond);

// Mounting reads the whole FAT once to count the free clusters.
void BM_MountLargestCard(benchmark::State& state) {
  testing_support::TempDevice temp;
  // The 256 MiB image is formatted once; each iteration mounts the same device, with nothing
  // written between mounts.
  auto created = ImageFileDevice::Create(temp.folder() / "card.img", 256ull << 20);
  std::shared_ptr<BlockDevice> device(std::move(*created));
  (void)FormatVolume(*device);
  for (auto _ : state) benchmark::DoNotOptimize(FatVolume::Mount(device));
}
BENCHMARK(BM_MountLargestCard)->Unit(benchmark::kMicrosecond);

}  // namespace
