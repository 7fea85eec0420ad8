/*
 * Maps a device program name to a regular file in the install folder. The name must be bare or sit
 * directly in the install folder's device path, and it may hold no control or path characters. It
 * is turned into its host spelling and then matched, ignoring case, against each entry of the
 * install folder.
 */
#include "platform/process/ProgramLoader.h"

#include "platform/core/Text.h"
#include "platform/process/InstallFolder.h"

namespace platform {
namespace {

bool IsRefusedCharacter(char16_t c) {
  return c < 0x20 || std::u16string_view(u"/\\:*?\"<>|").find(c) != std::u16string_view::npos;
}

bool EndsWithNoCase(std::u16string_view text, std::u16string_view suffix) {
  return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// The host name of a device file name: ".exe" dropped, ".dll" as ".so".
std::u16string HostName(std::u16string_view name) {
  if (EndsWithNoCase(name, u".exe")) return std::u16string(name.substr(0, name.size() - 4));
  if (EndsWithNoCase(name, u".dll")) return std::u16string(name.substr(0, name.size() - 4)) + u".so";
  return std::u16string(name);
}

}  // namespace

std::optional<std::filesystem::path> ResolveProgram(std::u16string_view devicePath) {
  std::u16string_view name = devicePath;
  if (const std::size_t slash = devicePath.rfind(u'\\'); slash != std::u16string_view::npos) {
    if (!EqualsNoCase(devicePath.substr(0, slash), kInstallFolderDevicePath)) return std::nullopt;
    name = devicePath.substr(slash + 1);
  }
  // Refusing "." and ".." keeps the name from naming the folder itself or its parent.
  if (name.empty() || name == u"." || name == u"..") return std::nullopt;
  for (char16_t c : name) {
    if (IsRefusedCharacter(c)) return std::nullopt;
  }
  const std::u16string wanted = HostName(name);
  // A name of just ".exe" leaves nothing here, while ".dll" alone becomes ".so" and is still
  // looked up.
  if (wanted.empty()) return std::nullopt;

  const std::filesystem::path folder = InstallFolder();
  if (folder.empty()) return std::nullopt;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!EqualsNoCase(Utf8ToUtf16(it->path().filename().string()), wanted)) continue;
    std::error_code statusError;
    // symlink_status does not follow links, so a link spelled like the program is skipped; the
    // first matching regular file wins.
    if (std::filesystem::is_regular_file(it->symlink_status(statusError))) return it->path();
  }
  return std::nullopt;
}

}  // namespace platform
