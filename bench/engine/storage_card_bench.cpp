// Making a card on a storage card: the card engine's call, from the call to a listed card, on a
// 1 GB FAT32 storage card image served by the real device host, against dd writing the same
// number of bytes into the storage card's folder in the same run; how the call grows from 16 to
// 64 to 256 MB; and a 256 MB card in main memory for comparison. The FAT edit touches FAT
// sectors only, so the storage card's cost should grow far slower than dd's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "engine/CardEngine.h"
#include "engine/HostDeviceManager.h"
#include "platform/core/Text.h"
#include "platform/devhost/DeviceHostClient.h"
#include "platform/registry/Registry.h"
#include "platform/storage/fuse/MountPoint.h"
#include "skin/RegSettings.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDevice.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kMiB = 1024 * 1024;
constexpr std::uint32_t kStorageCardKiB = 1024 * 1024;  // 1 GB

// A program found the way a shell finds it.
fs::path OnPath(const std::string& name) {
  std::istringstream folders(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (fs::exists(fs::path(folder) / name)) return fs::path(folder) / name;
  }
  for (const char* folder : {"/usr/sbin", "/sbin"}) {
    if (fs::exists(fs::path(folder) / name)) return fs::path(folder) / name;
  }
  return name;
}

class NoPrompts final : public engine::OperationPrompts {
 public:
  std::u16string AskPassword() override { return {}; }
};

class CancellingPrompt final : public engine::SectorRetryPrompt {
 public:
  bool AskRetry(std::u16string_view, std::u16string_view) override { return false; }
};

// One device for the whole run: the storage card image, the device host and the card engine.
class BenchDevice {
 public:
  BenchDevice() {
    const fs::path image = temp.device().stores() / "Storage Card.img";
    const testing_support::ProgramResult made = testing_support::RunProgram(
        OnPath("mkfs.fat"), {"-C", "-F", "32", image.string(), std::to_string(kStorageCardKiB)});
    if (made.exitCode != 0) {
      error = "mkfs.fat: " + made.err;
      return;
    }
    engine = std::make_unique<engine::CardEngine>(temp.device(), registry, settings,
                                                  std::make_shared<engine::HostDeviceManager>(temp.device()),
                                                  engine::InstallationFolder(), engine::MeasureOnDevice(temp.device()));
    // The host starts and mounts the storage card before anything is timed.
    if (engine->StoragePositions().size() != 2) error = "the storage card is not listed";
  }

  ~BenchDevice() {
    engine.reset();
    platform::DeviceHostClient(temp.device()).Stop();
    platform::storage::fuse::ClearStaleMounts(temp.root());
  }

  // Creates a card without a password at the position; its card file, or empty on failure.
  std::u16string Create(const std::u16string& position, std::uint32_t size) {
    const std::u16string name = u"Card" + platform::Utf8ToUtf16(std::to_string(++made_));
    engine::NewCardRequest request{name, position, size, u"MB", 0, u""};
    CancellingPrompt prompt;
    const engine::CreateCardResult result = engine->Create(request, prompt);
    return result.error == engine::CreateCardError::None ? result.record.file : std::u16string();
  }

  bool Delete(const std::u16string& file) {
    NoPrompts prompts;
    const std::u16string name = fs::path(platform::Utf16ToUtf8(file)).stem().u16string();
    return engine->Delete({name, file}, prompts);
  }

  testing_support::TempDevice temp;
  platform::Registry registry{temp.device()};
  CRegSettings settings{registry};
  std::unique_ptr<engine::CardEngine> engine;
  std::string error;

 private:
  int made_ = 0;
};

void CreateCard(benchmark::State& state, BenchDevice& device, const std::u16string& position) {
  if (!device.error.empty()) {
    state.SkipWithError(device.error.c_str());
    return;
  }
  const auto size = static_cast<std::uint32_t>(state.range(0)) * kMiB;
  for (auto _ : state) {
    const std::u16string file = device.Create(position, size);
    state.PauseTiming();
    if (file.empty()) {
      state.SkipWithError("the card was not created");
      break;
    }
    if (!device.Delete(file)) {
      state.SkipWithError("the card was not deleted");
      break;
    }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

// The same bytes written into the storage card's folder by dd, flushed to the storage card.
void DdOnStorageCard(benchmark::State& state, BenchDevice& device) {
  if (!device.error.empty()) {
    state.SkipWithError(device.error.c_str());
    return;
  }
  const fs::path target = device.temp.root() / "Storage Card" / "dd.bin";
  const std::string count = std::to_string(state.range(0));
  for (auto _ : state) {
    const testing_support::ProgramResult written = testing_support::RunProgram(
        OnPath("dd"), {"if=/dev/zero", "of=" + target.string(), "bs=1M", "count=" + count, "conv=fsync"});
    state.PauseTiming();
    if (written.exitCode != 0) {
      state.SkipWithError(("dd: " + written.err).c_str());
      break;
    }
    fs::remove(target);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0) * kMiB);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  BenchDevice device;
  benchmark::RegisterBenchmark("CreateOnStorageCard",
                               [&](benchmark::State& state) { CreateCard(state, device, u"\\Storage Card\\"); })
      ->Arg(16)->Arg(64)->Arg(256)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("DdOnStorageCard", [&](benchmark::State& state) { DdOnStorageCard(state, device); })
      ->Arg(256)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("CreateInMainMemory", [&](benchmark::State& state) { CreateCard(state, device, u"\\"); })
      ->Arg(256)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
