/*
 * Keeps the process-wide CallerAccess in an atomic pointer, first a built-in one that grants full
 * trust and maps each pointer to itself; ScopedCallerAccess swaps in a replacement and restores
 * the previous one when destroyed.
 */
#include "platform/process/CallerAccess.h"

#include <atomic>

namespace platform {
namespace {

class InProcessCallerAccess final : public CallerAccess {
 public:
  std::uint32_t GetCallerTrust() override { return OEM_CERTIFY_TRUST; }
  void* MapCallerPointer(void* pointer, std::uint32_t) override { return pointer; }
};

InProcessCallerAccess gInProcess;
std::atomic<CallerAccess*> gCurrent{&gInProcess};

}  // namespace

CallerAccess& ThisCallerAccess() { return *gCurrent.load(); }

ScopedCallerAccess::ScopedCallerAccess(CallerAccess& replacement) : previous_(gCurrent.exchange(&replacement)) {}

ScopedCallerAccess::~ScopedCallerAccess() { gCurrent.store(previous_); }

}  // namespace platform
