/*
 * Replaces msync, fsync and fdatasync for the whole process. Each definition finds the C library's
 * own through dlsym(RTLD_NEXT) on first use, passes the call to a Record function, and then either
 * fails with EIO or forwards it. The log and the failure switches live in one process-wide
 * Recording behind a mutex. A SyncRecorder turns recording on and clears the log when built, and
 * turns it off and disarms every failure when destroyed. Its other methods read or change that
 * same state.
 */
#include "tests/driver/SyncRecorder.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

namespace driver_test {
namespace {

// The hooks below are reached from plain C calls, so what they share cannot be handed to them:
// it lives here, for the one recorder of the process, under its mutex.
struct Recording {
  std::mutex mutex;
  bool active = false;                              // guarded by mutex
  std::vector<SyncCall> calls;                      // guarded by mutex
  bool failMsync = false;                           // guarded by mutex
  std::optional<std::filesystem::path> failFsync;   // guarded by mutex
};

// A function-local static, built on first use, so a hook that runs before other static objects are
// ready still finds it.
Recording& TheRecording() {
  static Recording recording;
  return recording;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

std::filesystem::path FileOf(int fd) {
  std::error_code error;
  // The /proc/self/fd link names the file behind the descriptor; a closed descriptor gives an
  // error and so an empty path.
  std::filesystem::path file = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
  return error ? std::filesystem::path() : file;
}

// Records the call; true when it must fail instead of reaching the C library.
bool RecordMsync(void* address, std::size_t length, int flags) {
  Recording& recording = TheRecording();
  std::lock_guard lock(recording.mutex);
  // Without a live recorder the call is neither recorded nor failed, which is how calls pass
  // straight through.
  if (!recording.active) return false;
  SyncCall call;
  call.kind = SyncCall::Kind::Msync;
  call.address = reinterpret_cast<std::uintptr_t>(address);
  call.length = length;
  call.flags = flags;
  recording.calls.push_back(call);
  return recording.failMsync;
}

bool RecordFsync(int fd) {
  Recording& recording = TheRecording();
  std::lock_guard lock(recording.mutex);
  if (!recording.active) return false;
  SyncCall call;
  call.kind = SyncCall::Kind::Fsync;
  call.file = FileOf(fd);
  recording.calls.push_back(call);
  // fsync and fdatasync are both logged as Fsync, and fail only when the descriptor's file equals
  // the armed path.
  return recording.failFsync && *recording.failFsync == call.file;
}

int FailWithIo() {
  errno = EIO;
  return -1;
}

}  // namespace

SyncRecorder::SyncRecorder() {
  Recording& recording = TheRecording();
  std::lock_guard lock(recording.mutex);
  recording.active = true;
  recording.calls.clear();
}

SyncRecorder::~SyncRecorder() {
  Recording& recording = TheRecording();
  std::lock_guard lock(recording.mutex);
  recording.active = false;
  recording.calls.clear();
  recording.failMsync = false;
  recording.failFsync.reset();
}

std::vector<SyncCall> SyncRecorder::calls() const {
  Recording& recording = TheRecording();
  std::lock_guard lock(recording.mutex);
  return recording.calls;
}

void SyncRecorder::Clear() {
  Recording& recording = TheRecording();
  std::lock_guard lock(recording.mutex);
  recording.calls.clear();
}

void SyncRecorder::FailMsync(bool armed) {
  Recording& recording = TheRecording();
  std::lock_guard lock(recording.mutex);
  recording.failMsync = armed;
}

void SyncRecorder::FailFsyncOf(const std::filesystem::path& file) {
  Recording& recording = TheRecording();
  std::lock_guard lock(recording.mutex);
  // Made canonical so it compares equal to the resolved target that FileOf reads from /proc.
  recording.failFsync = std::filesystem::weakly_canonical(file);
}

void SyncRecorder::StopFailing() {
  Recording& recording = TheRecording();
  std::lock_guard lock(recording.mutex);
  recording.failMsync = false;
  recording.failFsync.reset();
}

}  // namespace driver_test

extern "C" {

int msync(void* address, std::size_t length, int flags) {
  // Resolved once, on the first call. Recording comes before forwarding, so a failed call is
  // logged too but never reaches the C library.
  static const auto next = driver_test::Next<int (*)(void*, std::size_t, int)>("msync");
  if (driver_test::RecordMsync(address, length, flags)) return driver_test::FailWithIo();
  return next(address, length, flags);
}

int fsync(int fd) {
  static const auto next = driver_test::Next<int (*)(int)>("fsync");
  if (driver_test::RecordFsync(fd)) return driver_test::FailWithIo();
  return next(fd);
}

int fdatasync(int fd) {
  static const auto next = driver_test::Next<int (*)(int)>("fdatasync");
  if (driver_test::RecordFsync(fd)) return driver_test::FailWithIo();
  return next(fd);
}

}  // extern "C"
