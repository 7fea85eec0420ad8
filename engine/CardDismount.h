// What the dismount program does for a card name or "all": end each such card's mount through
// the mount protocol, and leave the notice a running card manager follows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/MountProtocol.h"
#include "platform/files/Device.h"

namespace engine {

inline constexpr std::u16string_view kDismountAll = u"all";
inline constexpr std::u16string_view kMountChangeNoticeFile = u"\\Folder.txt";

// Dismounts the card mounted at `nameOrAll`, or every card of the product for "all"; the
// folders dismounted, in order. A name with no mounted card dismounts nothing.
std::vector<std::u16string> DismountCards(MountProtocol& protocol, std::u16string_view nameOrAll);

// The notice file: the folder as its only line, without a line end.
bool WriteMountChangeNotice(const platform::Device& device, std::u16string_view folder);

}  // namespace engine
