// The sector cipher against nettle's CAST-128 in ECB form, and whole scatter/gather requests
// through DSK_IOControl, on 64 KiB at a time.
#include <benchmark/benchmark.h>
#include <nettle/cast128.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "driver/Cast128.h"
#include "driver/StreamInterface.h"
#include "platform/files/Device.h"
#include "platform/registry/Registry.h"
#include "tests/support/TempDevice.h"

namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::uint32_t kCardSize = 64 * 1024 * 1024;
constexpr std::uint32_t kChunkSectors = kChunk / 512;
constexpr char kKeyString[] = "K3y-0f-16-chars!";

std::vector<std::uint8_t> Chunk() {
  std::vector<std::uint8_t> bytes(kChunk);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
  return bytes;
}

void BM_EncryptBlocks(benchmark::State& state) {
  std::vector<std::uint8_t> buffer = Chunk();
  for (auto _ : state) {
    cryptdisk::EncryptBlocks(buffer.data(), buffer.size(), kKeyString);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChunk));
}
BENCHMARK(BM_EncryptBlocks);

void BM_DecryptBlocks(benchmark::State& state) {
  std::vector<std::uint8_t> buffer = Chunk();
  for (auto _ : state) {
    cryptdisk::DecryptBlocks(buffer.data(), buffer.size(), kKeyString);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChunk));
}
BENCHMARK(BM_DecryptBlocks);

void BM_NettleEncrypt(benchmark::State& state) {
  std::vector<std::uint8_t> buffer = Chunk();
  cast128_ctx context;
  cast128_set_key(&context, reinterpret_cast<const std::uint8_t*>(kKeyString));
  for (auto _ : state) {
    cast128_encrypt(&context, buffer.size(), buffer.data(), buffer.data());
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChunk));
}
BENCHMARK(BM_NettleEncrypt);

void BM_NettleDecrypt(benchmark::State& state) {
  std::vector<std::uint8_t> buffer = Chunk();
  cast128_ctx context;
  cast128_set_key(&context, reinterpret_cast<const std::uint8_t*>(kKeyString));
  for (auto _ : state) {
    cast128_decrypt(&context, buffer.size(), buffer.data(), buffer.data());
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChunk));
}
BENCHMARK(BM_NettleDecrypt);

// A 64 MiB card mounted as the main program mounts one. Its file is written out in full
// first, as a created card's is, so that writes measure the steady state rather than the
// file system allocating blocks for a sparse file.
class MountedCard {
 public:
  MountedCard() {
    {
      std::ofstream file(platform::ThisDevice().root() / "Bench.nbl", std::ios::binary);
      const std::vector<char> megabyte(1024 * 1024, 1);
      for (std::uint32_t i = 0; i < kCardSize / megabyte.size(); ++i) file.write(megabyte.data(), megabyte.size());
      file.write(megabyte.data(), 1024);
    }
    platform::RegistryKey key;
    platform::ThisRegistry().CreateKey(platform::RootKey::LocalMachine, u"Drivers\\Builtin\\QuarnelSD", key);
    key.SetDword(u"Size", kCardSize);
    key.SetString(u"FilePath", u"\\Bench.nbl");
    key.SetString(u"Password", u"K3y-0f-16-chars!");
    platform::RegistryKey active;
    platform::ThisRegistry().CreateKey(platform::RootKey::LocalMachine, u"Drivers\\Active\\1", active);
    active.SetString(u"Key", u"Drivers\\Builtin\\QuarnelSD");
    handle_ = DSK_Init(u"Drivers\\Active\\1", nullptr);
  }
  ~MountedCard() { DSK_Deinit(handle_); }
  std::uintptr_t handle() const { return handle_; }

 private:
  std::uintptr_t handle_;
};

// One card for every benchmark of the run.
MountedCard& TheCard() {
  static MountedCard card;
  return card;
}

// One request moving 64 KiB in `buffers` equal pieces, walking through the card so that writes
// grow and flush the dirty range as a long sequential write does.
void ScatterGather(benchmark::State& state, std::uint32_t code) {
  MountedCard& card = TheCard();
  if (card.handle() == 0) {
    state.SkipWithError("the card did not mount");
    return;
  }
  const auto buffers = static_cast<std::uint32_t>(state.range(0));
  std::vector<std::uint8_t> data = Chunk();
  std::vector<std::uintptr_t> storage(cryptdisk::ScatterGatherRequestSize(buffers) / sizeof(std::uintptr_t) + 1);
  auto* request = reinterpret_cast<cryptdisk::SG_REQ*>(storage.data());
  auto* entries = reinterpret_cast<cryptdisk::SG_BUF*>(reinterpret_cast<std::byte*>(storage.data()) +
                                                       offsetof(cryptdisk::SG_REQ, sr_sglist));
  const std::uint32_t piece = static_cast<std::uint32_t>(kChunk) / buffers;
  for (std::uint32_t i = 0; i < buffers; ++i) entries[i] = {data.data() + i * piece, piece};
  const auto size = static_cast<std::uint32_t>(cryptdisk::ScatterGatherRequestSize(buffers));
  std::uint32_t sector = 0;
  for (auto _ : state) {
    request->sr_start = sector;
    request->sr_num_sec = kChunkSectors;
    request->sr_num_sg = buffers;
    if (!DSK_IOControl(card.handle(), code, request, size, nullptr, 0, nullptr)) {
      state.SkipWithError("request failed");
      break;
    }
    sector = (sector + kChunkSectors) % (kCardSize / 512);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChunk));
}

// In wall-clock time: a large buffer is enciphered partly on the card's helper thread, whose CPU
// time the benchmark's own clock would leave out.
void BM_ScatterGatherRead(benchmark::State& state) { ScatterGather(state, cryptdisk::DISK_IOCTL_READ); }
BENCHMARK(BM_ScatterGatherRead)->Arg(1)->Arg(8)->UseRealTime();

void BM_ScatterGatherWrite(benchmark::State& state) { ScatterGather(state, cryptdisk::DISK_IOCTL_WRITE); }
BENCHMARK(BM_ScatterGatherWrite)->Arg(1)->Arg(8)->UseRealTime();

// The driver's part of an application's fsync of a 1 MiB file: 1 MiB is written (untimed) in
// 64 KiB requests, in one run or in `pieces` places spread over the card, then the sync request
// waits for all of it and for the card file to reach the disk.
void BM_SyncAfter1MiB(benchmark::State& state) {
  MountedCard& card = TheCard();
  if (card.handle() == 0) {
    state.SkipWithError("the card did not mount");
    return;
  }
  const auto pieces = static_cast<std::uint32_t>(state.range(0));
  constexpr std::uint32_t kRequests = 16;  // 16 x 64 KiB
  constexpr std::uint32_t kCardSectors = kCardSize / 512;
  std::vector<std::uint8_t> data = Chunk();
  std::vector<std::uintptr_t> storage(cryptdisk::ScatterGatherRequestSize(1) / sizeof(std::uintptr_t) + 1);
  auto* request = reinterpret_cast<cryptdisk::SG_REQ*>(storage.data());
  auto* entry = reinterpret_cast<cryptdisk::SG_BUF*>(reinterpret_cast<std::byte*>(storage.data()) +
                                                     offsetof(cryptdisk::SG_REQ, sr_sglist));
  const auto size = static_cast<std::uint32_t>(cryptdisk::ScatterGatherRequestSize(1));
  std::uint32_t base = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (std::uint32_t i = 0; i < kRequests; ++i) {
      const std::uint32_t place = i % pieces;
      const std::uint32_t within = i / pieces;
      request->sr_start = (base + place * (kCardSectors / pieces) + within * kChunkSectors) % kCardSectors;
      request->sr_num_sec = kChunkSectors;
      request->sr_num_sg = 1;
      *entry = {data.data(), static_cast<std::uint32_t>(kChunk)};
      if (!DSK_IOControl(card.handle(), cryptdisk::DISK_IOCTL_WRITE, request, size, nullptr, 0, nullptr)) {
        state.SkipWithError("write failed");
        return;
      }
    }
    base = (base + kRequests * kChunkSectors) % kCardSectors;
    state.ResumeTiming();
    if (!DSK_IOControl(card.handle(), cryptdisk::IOCTL_DISK_FLUSH_CACHE, nullptr, 0, nullptr, 0, nullptr)) {
      state.SkipWithError("sync failed");
      return;
    }
  }
}
BENCHMARK(BM_SyncAfter1MiB)->Arg(1)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The card lives on a device of its own, removed afterwards.
int main(int argc, char** argv) {
  testing_support::TempDevice device;
  ::setenv("VELNOR_DEVICE", device.folder().c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
