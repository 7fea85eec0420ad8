/*
 * Maps device paths onto the host folder that stands for the device, and places the device's
 * folders on disk. SplitDevicePath breaks a path at backslashes and flags forbidden parts. Resolve
 * then walks those parts from root/ or the install folder, matching existing entries without
 * regard to case and refusing symbolic links. runtimeFolder names a per-device private folder by
 * hashing the device folder's canonical path, and EnsurePrivateFolder creates or checks it.
 */
#include "platform/files/Device.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/core/Text.h"
#include "platform/process/InstallFolder.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

bool IsRefusedCharacter(char16_t c) {
  return c < 0x20 || std::u16string_view(u"/:*?\"<>|").find(c) != std::u16string_view::npos;
}

std::vector<std::u16string> SplitDevicePath(std::u16string_view path, bool& refused) {
  std::vector<std::u16string> parts;
  refused = false;
  std::size_t start = 0;
  // Using <= lets the text after the last backslash count as a part, and empty parts from leading,
  // doubled or trailing backslashes are dropped. Example: for \A\B, start moves 0, 1, 3, 5, giving
  // parts A and B.
  while (start <= path.size()) {
    std::size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    std::u16string_view part = path.substr(start, end - start);
    if (!part.empty()) {
      // Splitting goes on after a refusal; the caller discards the parts.
      if (part == u"." || part == u"..") refused = true;
      for (char16_t c : part) {
        if (IsRefusedCharacter(c)) refused = true;
      }
      parts.emplace_back(part);
    }
    start = end + 1;
  }
  return parts;
}

// Creates a folder that only this user can enter, or checks that an existing one is such.
void EnsurePrivateFolder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::system_error(errno, std::generic_category(), "cannot create " + folder.string());
  }
  struct stat info {};
  // lstat makes a symbolic link at this name fail S_ISDIR. The folder must also belong to the
  // effective user and have no group or other permission bits.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & 077) != 0) {
    throw std::runtime_error("runtime folder " + folder.string() +
                             " is not a private folder of this user (expected mode 0700)");
  }
}

// "\Program Files\Velnor" and what lies below it: the install folder, as the device sees it.
bool IsInInstallFolder(const std::vector<std::u16string>& parts) {
  return parts.size() >= 2 && EqualsNoCase(parts[0], u"Program Files") && EqualsNoCase(parts[1], u"Velnor");
}

// Gives the runtime folder a fixed-length name that stays the same for the same device folder
// across runs.
std::uint64_t Fnv1a(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return hash;
}

}  // namespace

Device::Device(fs::path folder) : folder_(std::move(folder)) {
  fs::create_directories(root());
  fs::create_directories(stores());
}

fs::path Device::DefaultFolder() {
  // Empty variables count as unset. XDG_DATA_HOME is tried before HOME, and /tmp stands in when
  // HOME is missing.
  if (const char* overridden = std::getenv("VELNOR_DEVICE"); overridden != nullptr && *overridden != '\0') {
    return overridden;
  }
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data != '\0') {
    return fs::path(data) / "velnor";
  }
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr && *home != '\0' ? home : "/tmp") / ".local" / "share" / "velnor";
}

fs::path Device::runtimeFolder() const {
  fs::path base;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0' &&
                                                           fs::is_directory(runtime)) {
    base = runtime;
  } else {
    // Used when XDG_RUNTIME_DIR is unset, empty or not a directory; the euid suffix gives each
    // user a separate folder.
    base = fs::path("/dev/shm") / ("velnor-" + std::to_string(::geteuid()));
    EnsurePrivateFolder(base);
  }
  std::error_code ignored;
  // Hashing the canonical form lets different spellings of one existing folder share a runtime
  // folder.
  const fs::path canonical = fs::weakly_canonical(folder_, ignored);
  char name[32];
  // "velnor-" plus 16 hex digits is 23 characters, which fits name with its terminator.
  std::snprintf(name, sizeof name, "velnor-%016llx",
                static_cast<unsigned long long>(Fnv1a(canonical.string())));
  const fs::path folder = base / name;
  EnsurePrivateFolder(folder);
  return folder;
}

std::optional<fs::path> Device::Resolve(std::u16string_view devicePath) const {
  bool refused = false;
  const std::vector<std::u16string> parts = SplitDevicePath(devicePath, refused);
  if (refused) return std::nullopt;

  fs::path current = root();
  std::size_t first = 0;
  if (IsInInstallFolder(parts)) {
    // When InstallFolder() is empty, \Program Files\Velnor resolves under root/ like any other
    // path.
    if (const fs::path install = InstallFolder(); !install.empty()) {
      current = install;
      first = 2;
    }
  }
  bool existing = true;
  for (std::size_t i = first; i < parts.size(); ++i) {
    const std::u16string& part = parts[i];
    if (existing) {
      const fs::path exact = current / Utf16ToUtf8(part);
      struct stat info {};
      // An exact-case hit is tried first, so the directory scan runs only when the case differs or
      // the entry is missing.
      if (::lstat(exact.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) return std::nullopt;
        current = exact;
        continue;
      }
      std::optional<fs::path> match;
      std::error_code error;
      // A scan error ends the loop and counts as no match. The first entry that matches without
      // regard to case wins.
      for (fs::directory_iterator it(current, error), end; !error && it != end; it.increment(error)) {
        if (EqualsNoCase(Utf8ToUtf16(it->path().filename().string()), part)) {
          match = it->path();
          break;
        }
      }
      if (match) {
        if (::lstat(match->c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return std::nullopt;
        current = *match;
        continue;
      }
      // From here on, parts are appended as written without lstat. Example: with root/Windows
      // present, \windows\New\x gives root/Windows/New/x.
      existing = false;
    }
    current /= Utf16ToUtf8(part);
  }
  return current;
}

bool Device::Exists(std::u16string_view devicePath) const {
  const std::optional<fs::path> host = Resolve(devicePath);
  if (!host) return false;
  struct stat info {};
  // lstat does not follow a link, so a link at the final part counts as absent.
  return ::lstat(host->c_str(), &info) == 0 && !S_ISLNK(info.st_mode);
}

Device& ThisDevice() {
  // A function-local static is built only once, even when first calls happen at the same time. If
  // the constructor throws, the next call tries again.
  static Device device(Device::DefaultFolder());
  return device;
}

}  // namespace platform
