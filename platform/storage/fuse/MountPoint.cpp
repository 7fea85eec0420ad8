#include "platform/storage/fuse/MountPoint.h"

#include <sys/mount.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/core/Text.h"

namespace platform::storage::fuse {

namespace fs = std::filesystem;

namespace {

// mountinfo escapes blanks, tabs, newlines and backslashes as \ooo.
std::string UnescapeMountField(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

struct MountEntry {
  fs::path mountPoint;
  std::string type;
};

std::vector<MountEntry> ReadMounts() {
  std::vector<MountEntry> mounts;
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint, options, word;
    fields >> id >> parent >> device >> root >> mountPoint >> options;
    while (fields >> word && word != "-") {
    }
    std::string type;
    fields >> type;
    mounts.push_back({fs::path(UnescapeMountField(mountPoint)), type});
  }
  return mounts;
}

bool IsFuseType(const std::string& type) { return type == "fuse" || type.starts_with("fuse."); }

bool IsAtOrUnder(const fs::path& path, const fs::path& folder) {
  const auto [folderEnd, pathAt] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return folderEnd == folder.end();
}

}  // namespace

std::optional<fs::path> PrepareMountPoint(const fs::path& root, std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return std::nullopt;
  for (char16_t c : name) {
    if (c < 0x20 || c == u'/' || c == u'\\' || c == u':') return std::nullopt;
  }
  const fs::path folder = root / Utf16ToUtf8(name);
  std::error_code error;
  const fs::file_status status = fs::symlink_status(folder, error);
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) return std::nullopt;
    if (!fs::is_empty(folder, error) || error) return std::nullopt;
    return folder;
  }
  if (!fs::create_directory(folder, error) || error) return std::nullopt;
  return folder;
}

bool IsFuseMountPoint(const fs::path& path) {
  std::error_code error;
  const fs::path wanted = fs::weakly_canonical(path, error);
  for (const MountEntry& mount : ReadMounts()) {
    if (IsFuseType(mount.type) && mount.mountPoint == wanted) return true;
  }
  return false;
}

int ClearStaleMounts(const fs::path& root) {
  std::error_code error;
  const fs::path canonicalRoot = fs::weakly_canonical(root, error);
  std::vector<fs::path> stale;
  for (const MountEntry& mount : ReadMounts()) {
    if (IsFuseType(mount.type) && IsAtOrUnder(mount.mountPoint, canonicalRoot)) stale.push_back(mount.mountPoint);
  }
  // Deepest first, so no mount hides another that still needs detaching.
  std::sort(stale.begin(), stale.end(), [](const fs::path& a, const fs::path& b) {
    return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end());
  });
  int detached = 0;
  for (const fs::path& mountPoint : stale) {
    if (::umount2(mountPoint.c_str(), MNT_DETACH) == 0) ++detached;
  }
  return detached;
}

}  // namespace platform::storage::fuse
