/*
 * Holds an exclusive flock on dismount.lock in the device's runtime folder for the object's
 * lifetime, opening that file owner-only and without following a link.
 */
#include "dismount/OneAtATime.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

namespace dismount {

OneAtATime::OneAtATime(const platform::Device& device) {
  try {
    const std::filesystem::path lock = device.runtimeFolder() / "dismount.lock";
    fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  } catch (const std::exception&) {
    return;
  }
  if (fd_ < 0) return;
  // The wait is retried only when a signal interrupted it; any other failure proceeds unguarded.
  while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

OneAtATime::~OneAtATime() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace dismount
