#include "platform/storage/fuse/FuseMount.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/storage/fuse/FuseOperations.h"
#include "platform/storage/fuse/MountPoint.h"

#include <fuse3/fuse_lowlevel.h>

namespace platform::storage::fuse {

namespace {

constexpr int kWorkerCount = 4;
constexpr auto kWriteBackInterval = std::chrono::seconds(1);

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

}  // namespace

FuseMount::WorkerWait::WorkerWait() : fd_(::epoll_create1(EPOLL_CLOEXEC)) {}

bool FuseMount::WorkerWait::Watch(int fd, bool exclusive) {
  epoll_event event{};
  event.events = EPOLLIN | (exclusive ? static_cast<std::uint32_t>(EPOLLEXCLUSIVE) : 0u);
  event.data.fd = fd;
  return fd_ && ::epoll_ctl(fd_.get(), EPOLL_CTL_ADD, fd, &event) == 0;
}

bool FuseMount::WorkerWait::Wait(int stopFd) {
  for (;;) {
    epoll_event ready[2];
    const int count = ::epoll_wait(fd_.get(), ready, 2, -1);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return false;
    return std::none_of(ready, ready + count, [stopFd](const epoll_event& event) { return event.data.fd == stopFd; });
  }
}

FuseMount::FuseMount(std::shared_ptr<fat::FatVolume> volume, std::filesystem::path mountPoint)
    : volume_(std::move(volume)),
      mountPoint_(std::move(mountPoint)),
      fileSystem_(std::make_unique<FuseFileSystem>(volume_)) {}

std::unique_ptr<FuseMount> FuseMount::Mount(std::shared_ptr<fat::FatVolume> volume,
                                            const std::filesystem::path& mountPoint, const std::string& sourceName,
                                            std::string* error) {
  std::unique_ptr<FuseMount> mount(new FuseMount(std::move(volume), mountPoint));
  // Files a crash left hidden (unlinked while open) are nobody's now.
  (void)mount->fileSystem_->RemoveHiddenFiles();
  // The source name goes into a mount option: keep it to characters that cannot break one.
  std::string source = "velnor";
  for (char c : sourceName) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) source.push_back(c);
  }
  const std::string options = "fsname=" + source + ",subtype=velnorfat";
  const char* argv[] = {"velnorfat", "-o", options.c_str()};
  fuse_args args = FUSE_ARGS_INIT(3, const_cast<char**>(argv));
  mount->fuse_ = fuse_new(&args, &FuseFileSystem::Operations(), sizeof(fuse_operations), mount->fileSystem_.get());
  fuse_opt_free_args(&args);  // parsing may have copied them
  if (mount->fuse_ == nullptr) {
    SetError(error, "fuse_new failed");
    return nullptr;
  }
  if (fuse_mount(mount->fuse_, mount->mountPoint_.c_str()) != 0) {
    SetError(error, "cannot mount FUSE at " + mount->mountPoint_.string());
    return nullptr;
  }
  mount->mounted_ = true;
  mount->sessionMounted_ = true;
  // Non-blocking reads let each worker wait in epoll on the device and the stop event, so the
  // session can end even while a lazily detached mount keeps the connection open.
  const int deviceFd = fuse_session_fd(fuse_get_session(mount->fuse_));
  ::fcntl(deviceFd, F_SETFL, ::fcntl(deviceFd, F_GETFL) | O_NONBLOCK);
  mount->stopEvent_.reset(::eventfd(0, EFD_CLOEXEC));
  if (!mount->stopEvent_) {
    SetError(error, std::string("eventfd: ") + std::strerror(errno));
    return nullptr;  // the destructor unmounts
  }
  // The device is in every worker's set as exclusive, so a request wakes one idle worker
  // rather than all of them (each needless wake-up is a context switch, dear on a virtual
  // machine); the stop event, not exclusive, wakes them all.
  // The workers turn FAT's local times into host times, and the first such call in a process
  // loads the time zone; loading it here, before any worker starts, leaves the workers of all
  // mounts only reading what it set.
  ::tzset();
  for (int i = 0; i < kWorkerCount; ++i) {
    WorkerWait wait;
    if (!wait.Watch(deviceFd, true) || !wait.Watch(mount->stopEvent_.get(), false)) {
      SetError(error, std::string("epoll: ") + std::strerror(errno));
      return nullptr;  // the destructor stops the workers already started and unmounts
    }
    mount->workers_.emplace_back([raw = mount.get(), wait = std::move(wait)]() mutable { raw->Serve(wait); });
  }
  mount->writeBack_ = std::thread([raw = mount.get()] { raw->RunWriteBack(); });
  return mount;
}

void FuseMount::RunWriteBack() {
  std::unique_lock lock(writeBackMutex_);
  while (!writeBackWake_.wait_for(lock, kWriteBackInterval, [this] { return writeBackStopping_; })) {
    lock.unlock();
    if (volume_->HasUnwrittenMetadata()) (void)volume_->WriteBack();
    lock.lock();
  }
}

void FuseMount::StopWriteBack() {
  {
    std::lock_guard lock(writeBackMutex_);
    writeBackStopping_ = true;
  }
  writeBackWake_.notify_all();
  if (writeBack_.joinable()) writeBack_.join();
}

void FuseMount::Serve(WorkerWait& wait) {
  fuse_session* session = fuse_get_session(fuse_);
  fuse_buf buffer{};
  while (!fuse_session_exited(session)) {
    if (!wait.Wait(stopEvent_.get())) break;
    const int received = fuse_session_receive_buf(session, &buffer);
    if (received == -EAGAIN || received == -EINTR) continue;  // another worker took it
    if (received <= 0) break;                                 // the connection ended
    fuse_session_process_buf(session, &buffer);
  }
  std::free(buffer.mem);
}

bool FuseMount::Unmount() {
  if (!mounted_) return true;
  mounted_ = false;
  // Everything acknowledged goes to the device before the folder disappears.
  (void)volume_->Flush();
  const bool clean = UnmountFolder(mountPoint_, UnmountMode::Normal);
  if (!clean) (void)UnmountFolder(mountPoint_, UnmountMode::Lazy);
  if (stopEvent_) {
    const std::uint64_t one = 1;
    (void)::write(stopEvent_.get(), &one, sizeof(one));
  }
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  StopWriteBack();
  // Handles the kernel will never release now. (The hidden files of unlinked ones still open
  // are removed by libfuse itself when the session is destroyed.)
  fileSystem_->CloseAll();
  (void)volume_->Flush();
  return clean;
}

FuseMount::~FuseMount() {
  Unmount();
  StopWriteBack();
  if (fuse_ != nullptr) {
    // The folder is unmounted already; libfuse's own unmount then only closes the session's
    // device (a lazy mount ends with it) and frees what its mount kept.
    if (sessionMounted_) fuse_unmount(fuse_);
    fuse_destroy(fuse_);
  }
}

}  // namespace platform::storage::fuse
