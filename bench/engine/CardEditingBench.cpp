// A password change rewraps the key file only and a resize writes the header only: both must
// cost the same for a 1 MB and a 256 MB card.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "engine/CardCreation.h"
#include "engine/CardEditing.h"
#include "platform/registry/Registry.h"
#include "skin/RegSettings.h"
#include "tests/support/TempDevice.h"

namespace {

constexpr std::uint32_t kMiB = 1u << 20;

// A card of the size with its data area written out, as after its first mount.
struct CardOnDevice {
  explicit CardOnDevice(std::uint32_t megabytes) {
    const engine::CreateCardResult made =
        engine::CreateCard(temp.device(), store, {u"Card", u"\\", megabytes * kMiB, u"MB", 0, u"pw-0"});
    file = made.record.file;
    std::filesystem::resize_file(*temp.device().Resolve(file), std::uint64_t{megabytes} * kMiB + 1024);
  }

  testing_support::TempDevice temp;
  platform::Registry registry{temp.device()};
  CRegSettings settings{registry};
  engine::CardListStore store{registry, settings, temp.device()};
  std::u16string file;
};

void ChangePassword(benchmark::State& state) {
  CardOnDevice card(static_cast<std::uint32_t>(state.range(0)));
  std::u16string current = u"pw-0";
  int round = 0;
  for (auto _ : state) {
    const std::u16string next = u"pw-" + std::u16string(1, static_cast<char16_t>(u'a' + (++round % 26)));
    if (engine::ChangeCardPassword(card.temp.device(), card.file, current, next, next) !=
        engine::PasswordChange::Changed) {
      state.SkipWithError("the password change failed");
      break;
    }
    current = next;
  }
}
BENCHMARK(ChangePassword)->Arg(1)->Arg(256)->Unit(benchmark::kMicrosecond);

void ResizeHeader(benchmark::State& state) {
  CardOnDevice card(static_cast<std::uint32_t>(state.range(0)));
  std::uint32_t size = static_cast<std::uint32_t>(state.range(0)) * kMiB;
  for (auto _ : state) {
    size += kMiB;
    if (engine::WriteResizedHeader(card.temp.device(), card.file, size) != engine::CardEditResult::Done) {
      state.SkipWithError("the header write failed");
      break;
    }
  }
}
BENCHMARK(ResizeHeader)->Arg(1)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
