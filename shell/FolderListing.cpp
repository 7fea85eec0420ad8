/*
 * Walks one device folder with std::filesystem after resolving its device path, and joins device
 * paths with backslashes.
 */
#include "shell/FolderListing.h"

#include <filesystem>
#include <system_error>

#include "platform/core/Text.h"

namespace fs = std::filesystem;

bool VisitFolder(const platform::Device& device, std::u16string_view folderPath,
                 const std::function<bool(const FolderEntry&)>& visit) {
  const std::optional<fs::path> host = device.Resolve(folderPath);
  if (!host) return false;
  std::error_code error;
  // symlink_status makes a link to a folder count as no folder.
  if (!fs::is_directory(fs::symlink_status(*host, error))) return false;
  fs::directory_iterator entries(*host, error);
  if (error) return false;
  // An error while stepping ends the walk early, yet the call still answers true.
  for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
    if (error) break;
    std::error_code statusError;
    const fs::file_status status = entries->symlink_status(statusError);
    // An entry gone meanwhile, or a link, is not part of the device's folder.
    if (statusError || fs::is_symlink(status)) continue;
    const FolderEntry entry{platform::Utf8ToUtf16(entries->path().filename().string()), fs::is_directory(status)};
    if (!visit(entry)) break;
  }
  return true;
}

std::u16string JoinDevicePath(std::u16string_view folderPath, std::u16string_view name) {
  std::u16string path(folderPath);
  // "\A" and "b" give "\A\b"; "\" and "b" give "\b"; an empty folder gives just "b".
  if (!path.empty() && path.back() != u'\\') path += u'\\';
  path += name;
  return path;
}
