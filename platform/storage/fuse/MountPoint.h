// Mount folders under a device's root/: checking a folder name, making the folder, and
// clearing FUSE mounts that a host which died left behind.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform::storage::fuse {

// The folder root/<name>, created when missing; nothing when the name would leave root/ (empty,
// ".", "..", a separator or a control character) or names an existing file, link or non-empty
// folder.
std::optional<std::filesystem::path> PrepareMountPoint(const std::filesystem::path& root, std::u16string_view name);

enum class UnmountMode {
  Normal,  // fails while files in the folder are open
  Lazy,    // detaches the folder at once; the file system ends when its last file closes
};

// Unmounts the file system at the folder, for root directly and for an ordinary user through
// fusermount3, as libfuse does. True when it is unmounted.
bool UnmountFolder(const std::filesystem::path& mountPoint, UnmountMode mode);

// Lazily detaches every FUSE mount at or under `root` (as listed in /proc/self/mountinfo),
// deepest first. Answers how many were detached.
int ClearStaleMounts(const std::filesystem::path& root);

// True when `path` is a mount point of a FUSE file system.
bool IsFuseMountPoint(const std::filesystem::path& path);

}  // namespace platform::storage::fuse
