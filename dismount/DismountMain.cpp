// dismount NAME | dismount all: ends the mount of the named card (or of every card of the
// product) and tells a running card manager. Started by the driver at a card's idle time-out,
// by the explorer card menu and by a hardware button; nobody waits for its result.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "dismount/MainWindowNotice.h"
#include "engine/CardDismount.h"
#include "engine/CardEngine.h"
#include "platform/core/ProcessProtection.h"
#include "platform/core/Text.h"
#include "platform/files/Device.h"
#include "platform/files/DeviceLock.h"

namespace {

// The driver starts a dismount program for an idle card on every pass until the card is gone,
// and a hardware button may start another: two that both found the card mounted would both tell
// the main window, which would then show it mounted again. So they work one at a time; one that
// cannot have the lock at all goes on unguarded rather than leave the card mounted.
constexpr std::uint32_t kWaitForOthersMs = UINT32_MAX;

}  // namespace

int main(int argc, char** argv) {
  platform::ProtectThisProcess();
  if (argc != 2) {
    std::fprintf(stderr, "usage: dismount NAME | dismount all\n");
    return 2;
  }
  try {
    platform::Device& device = platform::ThisDevice();
    const std::optional<platform::DeviceLock> oneAtATime =
        platform::DeviceLock::Acquire(device, "dismount", kWaitForOthersMs);
    engine::CardEngine engine;
    dismount::TellMainWindow(device, engine::DismountCards(engine.protocol, platform::Utf8ToUtf16(argv[1])));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "dismount: %s\n", error.what());
    return 1;
  }
  return 0;
}
