/*
 * Prepares and takes down FUSE mount folders: names are checked and folders made under a root, and
 * mounts are found by reading /proc/self/mountinfo through ParseMountInfo. Unmounting tries
 * umount2 first and spawns fusermount3 only when the kernel refuses with EPERM. ClearStaleMounts
 * combines both: it picks the FUSE mounts at or under the root and detaches them lazily.
 */
#include "platform/storage/fuse/MountPoint.h"

#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <initializer_list>
#include <string>
#include <system_error>
#include <vector>

#include "platform/core/Text.h"
#include "platform/storage/fuse/MountInfo.h"

namespace platform::storage::fuse {

namespace fs = std::filesystem;

namespace {

std::vector<MountInfoEntry> ReadMounts() {
  // A file that cannot be opened reads as empty text, which parses to no mounts.
  std::ifstream in("/proc/self/mountinfo");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ParseMountInfo(text);
}

// Matches plain "fuse" and any "fuse.<subtype>", but not a type such as "fuseblk".
bool IsFuseType(const std::string& type) { return type == "fuse" || type.starts_with("fuse."); }

// Runs fusermount3 with these words; true when it succeeded.
bool RunFusermount(std::initializer_list<const char*> words) {
  // argv[0] is the program name and the list ends with a null pointer, as posix_spawnp expects;
  // the casts only satisfy its char* parameter.
  std::vector<char*> argv{const_cast<char*>("fusermount3")};
  for (const char* word : words) argv.push_back(const_cast<char*>(word));
  argv.push_back(nullptr);
  pid_t child = -1;
  if (::posix_spawnp(&child, "fusermount3", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  // A wait cut short by a signal is retried; any other failure counts as not succeeded.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool IsAtOrUnder(const fs::path& path, const fs::path& folder) {
  // Compares whole components, so /a/b is under /a and /a is at /a, but /ab is not under /a.
  const auto [folderEnd, pathAt] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return folderEnd == folder.end();
}

}  // namespace

std::optional<fs::path> PrepareMountPoint(const fs::path& root, std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return std::nullopt;
  for (char16_t c : name) {
    // Rejecting separators, ':' and control characters keeps the name a single component inside
    // root.
    if (c < 0x20 || c == u'/' || c == u'\\' || c == u':') return std::nullopt;
  }
  const fs::path folder = root / Utf16ToUtf8(name);
  std::error_code error;
  // symlink_status does not follow links, so a link, even one to an empty folder, is refused
  // below.
  const fs::file_status status = fs::symlink_status(folder, error);
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) return std::nullopt;
    if (!fs::is_empty(folder, error) || error) return std::nullopt;
    return folder;
  }
  if (!fs::create_directory(folder, error) || error) return std::nullopt;
  return folder;
}

bool UnmountFolder(const fs::path& mountPoint, UnmountMode mode) {
  const bool lazy = mode == UnmountMode::Lazy;
  if (::umount2(mountPoint.c_str(), lazy ? MNT_DETACH : 0) == 0) return true;
  // Only root may unmount directly; an ordinary user's FUSE mounts are taken down by the
  // set-user-id helper that libfuse itself uses for them.
  if (errno != EPERM) return false;
  // -z detaches lazily, matching MNT_DETACH; -- keeps a mount point that starts with '-' from
  // being read as an option.
  return lazy ? RunFusermount({"-u", "-q", "-z", "--", mountPoint.c_str()})
              : RunFusermount({"-u", "-q", "--", mountPoint.c_str()});
}

bool IsFuseMountPoint(const fs::path& path) {
  std::error_code error;
  const fs::path wanted = fs::weakly_canonical(path, error);
  for (const MountInfoEntry& mount : ReadMounts()) {
    if (IsFuseType(mount.type) && mount.mountPoint == wanted) return true;
  }
  return false;
}

int ClearStaleMounts(const fs::path& root) {
  std::error_code error;
  const fs::path canonicalRoot = fs::weakly_canonical(root, error);
  std::vector<fs::path> stale;
  for (const MountInfoEntry& mount : ReadMounts()) {
    if (IsFuseType(mount.type) && IsAtOrUnder(mount.mountPoint, canonicalRoot)) stale.push_back(mount.mountPoint);
  }
  // Deepest first, so no mount hides another that still needs detaching.
  std::sort(stale.begin(), stale.end(), [](const fs::path& a, const fs::path& b) {
    // More path components means deeper, e.g. /r/a/b (4) sorts before /r/a (3); mounts of equal
    // depth keep no set order.
    return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end());
  });
  int detached = 0;
  for (const fs::path& mountPoint : stale) {
    if (UnmountFolder(mountPoint, UnmountMode::Lazy)) ++detached;
  }
  return detached;
}

}  // namespace platform::storage::fuse
