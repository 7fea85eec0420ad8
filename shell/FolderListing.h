// The entries of a device folder, as the windows that show the device's files read them (the
// FindFirstFileW / FindNextFileW role). Paths resolve as Device::Resolve says: without regard to
// case and never outside the device's root. Entries that are links are left out, as the device
// has none. Reads the file system on the calling thread; holds nothing between calls.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/files/Device.h"

struct FolderEntry {
  std::u16string name;
  bool folder = false;
};

// Calls `visit` for each entry of the folder, in the order the file system gives them, until it
// answers false. False when the folder cannot be read: refused, missing or not a folder.
bool VisitFolder(const platform::Device& device, std::u16string_view folderPath,
                 const std::function<bool(const FolderEntry&)>& visit);

// The device path of an entry: the folder and the name with one backslash between them.
std::u16string JoinDevicePath(std::u16string_view folderPath, std::u16string_view name);
