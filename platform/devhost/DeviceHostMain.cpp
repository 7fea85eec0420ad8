// devhost: the device host of one device. Started on demand by the first platform call that
// needs it, with the device folder as its one argument; stops cleanly on SIGTERM.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "platform/core/Debug.h"
#include "platform/core/ProcessProtection.h"
#include "platform/core/Text.h"
#include "platform/core/UniqueFd.h"
#include "platform/devhost/Detach.h"
#include "platform/devhost/DeviceHost.h"
#include "platform/devhost/DeviceHostClient.h"
#include "platform/files/Device.h"

namespace {

// Holds the device's host lock for the life of the process; a second host finds it taken.
class HostLock {
 public:
  explicit HostLock(const std::filesystem::path& path) : file_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}
  bool TryTake() { return file_ && ::flock(file_.get(), LOCK_EX | LOCK_NB) == 0; }

 private:
  platform::UniqueFd file_;  // holds the flock; the kernel lets go when the process ends
};

// Waits for a stop signal and stops the host. It is done with the host before the host goes: a
// host stopped by a call ends without a signal, so the waiter is sent one of its own then.
class SignalWaiter {
 public:
  SignalWaiter(sigset_t signals, std::function<void()> onSignal)
      : thread_([signals, onSignal = std::move(onSignal)] {
          int signal = 0;
          sigwait(&signals, &signal);
          onSignal();
        }) {}
  ~SignalWaiter() {
    pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
  }
  SignalWaiter(const SignalWaiter&) = delete;
  SignalWaiter& operator=(const SignalWaiter&) = delete;

 private:
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  // The drivers it serves hold every mounted card's key.
  platform::ProtectThisProcess();
  if (argc > 2) {
    std::fprintf(stderr, "usage: devhost [DEVICE-FOLDER]\n");
    return 2;
  }
  // The drivers it loads reach the device through the process-wide objects; they must be this one.
  if (argc == 2) ::setenv("VELNOR_DEVICE", argv[1], 1);
  platform::DetachFromStarter();

  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    platform::Device& device = platform::ThisDevice();
    if (std::getenv("VELNOR_LOG") == nullptr) {
      ::setenv("VELNOR_LOG", (device.runtimeFolder() / "devhost.log").c_str(), 1);
    }
    HostLock lock(platform::DeviceHostClient::LockPath(device));
    if (!lock.TryTake()) return 0;  // another host serves this device

    platform::DeviceHost host(device);
    const SignalWaiter waiter(stopSignals, [&host] { host.Stop(); });
    host.Run();
  } catch (const std::exception& error) {
    platform::DebugOutput(platform::Utf8ToUtf16(std::string("devhost: ") + error.what() + "\r\n"));
    return 1;
  }
  return 0;
}
