#include "platform/ui/Broadcast.h"

#include <atomic>

#include "platform/ui/window/User.h"

namespace platform {
namespace {

// Every top-level window of every program of the device, through the window system.
class WindowBroadcast final : public Broadcast {
 public:
  void SendNotifyToAllWindows(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override {
    SendNotifyMessageW(HWND_BROADCAST, message, wParam, lParam);
  }
};

WindowBroadcast gWindows;
std::atomic<Broadcast*> gCurrent{&gWindows};

}  // namespace

Broadcast& ThisBroadcast() { return *gCurrent.load(); }

ScopedBroadcast::ScopedBroadcast(Broadcast& replacement) : previous_(gCurrent.exchange(&replacement)) {}

ScopedBroadcast::~ScopedBroadcast() { gCurrent.store(previous_); }

}  // namespace platform
