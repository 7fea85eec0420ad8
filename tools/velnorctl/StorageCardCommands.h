// velnorctl storage-card add|list|remove: the device's storage cards, each an image
// stores/NAME.img that the device host mounts at root/NAME. A new one is a sparse image
// formatted by the platform's own formatter and attached at once when a host runs (otherwise the
// host takes it when it starts); one is removed only through the host, which refuses while a
// card whose card file lies on it is mounted.
#pragma once

#include <string>
#include <vector>

namespace velnorctl {

// The words after "storage-card"; an exit code as CommandLine.h says.
int StorageCard(const std::vector<std::string>& args);

}  // namespace velnorctl
