#include "platform/ui/messages/Broadcast.h"

#include <atomic>

#include "platform/ui/messages/RemoteMessages.h"
#include "platform/ui/window/Messages.h"

namespace platform {
namespace {

// Every top-level window of every program of the device, this one's included (through its own
// listener), so a program without a window system can announce device changes.
class WindowBroadcast final : public Broadcast {
 public:
  void SendNotifyToAllWindows(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override {
    if (remote::CarriesPointer(message, wParam, lParam)) return;
    remote::Broadcast(remote::Delivery::Notify, message, wParam, lParam, kCrossProcessSendTimeout,
                      remote::Reach::EveryProgram);
  }
};

WindowBroadcast gWindows;
std::atomic<Broadcast*> gCurrent{&gWindows};

}  // namespace

Broadcast& ThisBroadcast() { return *gCurrent.load(); }

ScopedBroadcast::ScopedBroadcast(Broadcast& replacement) : previous_(gCurrent.exchange(&replacement)) {}

ScopedBroadcast::~ScopedBroadcast() { gCurrent.store(previous_); }

}  // namespace platform
