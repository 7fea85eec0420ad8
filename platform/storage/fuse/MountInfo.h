// The kernel's table of mounts as /proc/<pid>/mountinfo writes it, one mount a line:
//
//   id parent major:minor root mount-point options [optional fields...] - type source super-options
//
// Fields are separated by blanks; the kernel writes a blank, tab, newline or backslash inside a
// field as \ooo (three octal digits), which is undone here for the mount point. Other bytes,
// control characters included, stand for themselves.
//
// Any text is accepted: a line without the six leading fields, the "-" separator or a type
// after it describes no mount and is skipped, so damaged or cut-off input can only lose
// entries, never yield one with made-up fields. A pure function: no I/O, no state.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform::storage::fuse {

struct MountInfoEntry {
  std::filesystem::path mountPoint;  // unescaped, as the mounting process named it
  std::string type;                  // "ext4", "fuse", "fuse.velnorfat", ...

  bool operator==(const MountInfoEntry&) const = default;
};

// The entries of every well-formed line, in the order of the text.
std::vector<MountInfoEntry> ParseMountInfo(std::string_view text);

}  // namespace platform::storage::fuse
