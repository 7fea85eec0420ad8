#include "platform/ui/Broadcast.h"

#include <atomic>

namespace platform {
namespace {

class NoWindowsBroadcast final : public Broadcast {
 public:
  void SendNotifyToAllWindows(std::uint32_t, std::uintptr_t, std::intptr_t) override {}
};

NoWindowsBroadcast gNoWindows;
std::atomic<Broadcast*> gCurrent{&gNoWindows};

}  // namespace

Broadcast& ThisBroadcast() { return *gCurrent.load(); }

ScopedBroadcast::ScopedBroadcast(Broadcast& replacement) : previous_(gCurrent.exchange(&replacement)) {}

ScopedBroadcast::~ScopedBroadcast() { gCurrent.store(previous_); }

}  // namespace platform
