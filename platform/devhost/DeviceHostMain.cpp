// devhost: the device host of one device. Started on demand by the first platform call that
// needs it, with the device folder as its one argument; stops cleanly on SIGTERM.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/core/Debug.h"
#include "platform/core/ProcessProtection.h"
#include "platform/core/Text.h"
#include "platform/devhost/DeviceHost.h"
#include "platform/devhost/DeviceHostClient.h"
#include "platform/files/Device.h"

namespace {

// Holds the device's host lock for the life of the process; a second host finds it taken.
class HostLock {
 public:
  explicit HostLock(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}
  ~HostLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  HostLock(const HostLock&) = delete;
  HostLock& operator=(const HostLock&) = delete;
  bool TryTake() { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

 private:
  int fd_;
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
  // A daemon: its own session, and no hold on the starter's terminal or pipes (a starter that
  // reads its own output to the end would otherwise wait for the host). Its output is the log.
  ::setsid();
  if (const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC); null >= 0) {
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::close(null);
  }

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
    std::thread signalWaiter([&host, stopSignals] {
      int signal = 0;
      sigwait(&stopSignals, &signal);
      host.Stop();
    });
    signalWaiter.detach();
    host.Run();
  } catch (const std::exception& error) {
    platform::DebugOutput(platform::Utf8ToUtf16(std::string("devhost: ") + error.what() + "\r\n"));
    return 1;
  }
  return 0;
}
