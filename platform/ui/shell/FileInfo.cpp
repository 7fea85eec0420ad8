// SHGetFileInfo: a file's icon, type name and attributes as the shell reports them.
#include <sys/stat.h>

#include <filesystem>

#include "platform/core/Text.h"
#include "platform/core/Win32Errors.h"
#include "platform/files/Device.h"
#include "platform/ui/controls/ImageList.h"
#include "platform/ui/shell/Shell.h"

namespace platform {

namespace {

// Holds what SHGetFileInfo reports for one path: its icon, its type name and its attributes.
struct Kind {
  ShellIcon icon = ShellIcon::Document;
  std::u16string typeName;
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
};

// Trailing backslashes are stripped before the cut, so "\Windows\" gives "Windows". A lone "\" is
// kept as is and then gives an empty name.
std::u16string_view LastComponent(std::u16string_view path) {
  while (path.size() > 1 && path.back() == u'\\') path.remove_suffix(1);
  const std::size_t slash = path.find_last_of(u'\\');
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// A folder directly in the root that is a volume of its own: a storage card (or a mounted card).
bool IsStorageCardFolder(std::u16string_view devicePath, const std::filesystem::path& hostPath) {
  while (devicePath.size() > 1 && devicePath.back() == u'\\') devicePath.remove_suffix(1);
  // Only a single component directly under the root qualifies: "\Card" passes, while "\Card\Files"
  // and "\" do not.
  if (devicePath.size() < 2 || devicePath.front() != u'\\' || devicePath.find(u'\\', 1) != std::u16string_view::npos) {
    return false;
  }
  struct stat folder {};
  struct stat root {};
  // A separate volume shows a device number different from the device root's. A failed stat on
  // either path counts as not a card.
  return ::stat(hostPath.c_str(), &folder) == 0 && ::stat(ThisDevice().root().c_str(), &root) == 0 &&
         folder.st_dev != root.st_dev;
}

Kind KindOfFile(std::u16string_view name) {
  const std::size_t dot = name.find_last_of(u'.');
  // Only the text after the last dot counts, so "a.tar.gz" is judged by "gz". A name with no dot,
  // or one ending in a dot, is typed "File".
  const std::u16string extension = dot == std::u16string_view::npos ? u"" : FoldCase(name.substr(dot + 1));
  if (extension == u"EXE") return {ShellIcon::Program, u"Application", FILE_ATTRIBUTE_NORMAL};
  return {ShellIcon::Document, extension.empty() ? u"File" : extension + u" File", FILE_ATTRIBUTE_NORMAL};
}

std::optional<Kind> KindOf(std::u16string_view path, DWORD givenAttributes, bool useGivenAttributes) {
  // With SHGFI_USEFILEATTRIBUTES the file system is never touched, so the path need not exist. The
  // caller's attributes alone decide folder or file, and this branch never reports a storage card.
  if (useGivenAttributes) {
    if ((givenAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return Kind{ShellIcon::Folder, u"Folder", FILE_ATTRIBUTE_DIRECTORY};
    }
    return KindOfFile(LastComponent(path));
  }
  const auto hostPath = ThisDevice().Resolve(path);
  std::error_code error;
  // This is the only failing case: a path that does not resolve, or whose existence check errors,
  // is treated as missing.
  if (!hostPath || !std::filesystem::exists(*hostPath, error)) return std::nullopt;
  // If the directory check itself errors, the path falls through and is typed as a file.
  if (std::filesystem::is_directory(*hostPath, error)) {
    if (IsStorageCardFolder(path, *hostPath)) {
      return Kind{ShellIcon::StorageCard, u"Removable Storage", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY};
    }
    return Kind{ShellIcon::Folder, u"Folder", FILE_ATTRIBUTE_DIRECTORY};
  }
  return KindOfFile(LastComponent(path));
}

// The system list holds the shell's icons in ShellIcon order; it is filled on first use.
HIMAGELIST FilledSystemList() {
  // A list that already holds any image is left unchanged, and a null list is returned as null.
  const HIMAGELIST list = ImageList_GetSystemSmall();
  if (list != nullptr && ImageList_GetImageCount(list) == 0) {
    for (ShellIcon icon : {ShellIcon::Folder, ShellIcon::StorageCard, ShellIcon::Document, ShellIcon::Program}) {
      ImageList_AddIcon(list, ShellIconImage(icon, true));
    }
  }
  return list;
}

}  // namespace

std::uintptr_t SHGetFileInfo(const char16_t* path, DWORD fileAttributes, SHFILEINFO* info, UINT /*infoSize*/,
                             UINT flags) {
  // This check comes first, so a null path fails even when only SHGFI_SYSICONINDEX is asked for.
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::u16string_view devicePath(path);
  const auto kind = KindOf(devicePath, fileAttributes, (flags & SHGFI_USEFILEATTRIBUTES) != 0);
  if (!kind) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  // A null info is allowed: the kind is still computed, so the return value still tells whether
  // the path exists.
  if (info != nullptr) {
    // iIcon is written whatever the flags are, as the icon's ShellIcon value.
    info->iIcon = static_cast<int>(kind->icon);
    if ((flags & SHGFI_ICON) != 0) info->hIcon = ShellIconImage(kind->icon, (flags & SHGFI_SMALLICON) != 0);
    if ((flags & SHGFI_TYPENAME) != 0) info->szTypeName = kind->typeName;
    // The display name is the path's last component, with no further lookup.
    if ((flags & SHGFI_DISPLAYNAME) != 0) info->szDisplayName = LastComponent(devicePath);
    if ((flags & SHGFI_ATTRIBUTES) != 0) info->dwAttributes = kind->attributes;
  }
  // With SHGFI_SYSICONINDEX the answer is the system image list handle instead of 1, or 0 when
  // ImageList_GetSystemSmall gives null.
  if ((flags & SHGFI_SYSICONINDEX) != 0) return reinterpret_cast<std::uintptr_t>(FilledSystemList());
  return 1;
}

}  // namespace platform
