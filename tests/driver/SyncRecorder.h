// Watching the driver's syncs: the test binary defines msync, fsync and fdatasync itself, so
// every call made by the code it runs (the driver and the platform libraries among it) comes
// here first. A call is recorded while a SyncRecorder lives and then handed to the C library's
// own, or, while a failure is armed, fails with EIO without reaching it. With no recorder the
// calls pass straight through.
//
// One recorder at a time; calls from any thread are recorded in the order they were made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace driver_test {

struct SyncCall {
  enum class Kind { Msync, Fsync };
  Kind kind = Kind::Msync;
  std::uintptr_t address = 0;  // msync: the range's start and length and its flags
  std::size_t length = 0;
  int flags = 0;
  std::filesystem::path file;  // fsync and fdatasync: the file the descriptor names
};

class SyncRecorder {
 public:
  SyncRecorder();
  ~SyncRecorder();
  SyncRecorder(const SyncRecorder&) = delete;
  SyncRecorder& operator=(const SyncRecorder&) = delete;

  std::vector<SyncCall> calls() const;
  void Clear();

  // While armed, every msync fails, and every fsync or fdatasync of the named file.
  void FailMsync(bool armed);
  void FailFsyncOf(const std::filesystem::path& file);
  void StopFailing();
};

}  // namespace driver_test
