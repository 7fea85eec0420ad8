#include "driver/IdleThread.h"

#include <exception>

#include "platform/core/Clock.h"
#include "platform/process/ProgramStart.h"

namespace cryptdisk {
namespace {

constexpr int kShowWindow = 5;  // SW_SHOW

// The launch result is not examined: a failed start is tried again on the next pass.
void StartDismountProgram(const DiskContext& context) {
  const DiskSettings& settings = context.settings();
  if (!settings.dismountProgram) return;
  platform::ShellExecuteInfo info;
  info.mask = platform::SEE_MASK_FLAG_NO_UI;
  info.verb = u"open";
  info.file = *settings.dismountProgram;
  info.parameters = settings.folder;
  info.show = kShowWindow;
  platform::ShellExecuteEx(info);
}

}  // namespace

void RunIdlePass(const DiskList& disks, const std::function<std::uint32_t()>& tickCount) {
  disks.ForEach([&tickCount](DiskContext& context) {
    const std::uint32_t now = tickCount();
    const std::uint32_t last = context.lastActivity();
    // Unsigned on purpose: after the tick count wraps the difference is large, so the flush
    // still happens while the launch below waits for the next request.
    if (now - last > kIdleFlushDelay) context.FlushWritten();
    const std::int32_t timeout = context.settings().idleTimeout;
    if (timeout > 0 && now > last && now - last > static_cast<std::uint32_t>(timeout)) {
      StartDismountProgram(context);
    }
  });
}

IdleThread::IdleThread(const DiskList& disks) : disks_(disks), thread_([this] { Run(); }) {}

IdleThread::~IdleThread() {
  stop_.Set();
  thread_.join();
}

void IdleThread::Run() {
  while (stop_.Wait(kIdlePassInterval) == platform::WAIT_TIMEOUT) {
    try {
      RunIdlePass(disks_, [] { return platform::GetTickCount(); });
    } catch (const std::exception&) {
      // Out of memory for a launch: the next pass tries again.
    }
  }
}

}  // namespace cryptdisk
