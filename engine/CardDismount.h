// What the dismount program does for a card name or "all": end each such card's mount through
// the mount protocol, and leave the notice a running card manager follows.
//
// The notice file holds the folder of one dismounted card as UTF-16 (little-endian) behind a
// byte order mark, so that a name in any language arrives whole. A notice without the mark is
// the older form, one line in the ANSI code page, and is read as such.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/CardName.h"
#include "engine/MountProtocol.h"
#include "platform/files/Device.h"

namespace engine {

inline constexpr std::u16string_view kMountChangeNoticeFile = u"\\Folder.txt";

// Dismounts the card mounted at `nameOrAll`, or every card of the product for "all"; the
// folders whose instance is gone afterwards, in order. A card whose deactivation failed or
// outlasted the time limit is still mounted and is left out, as is a name with no mounted card.
std::vector<std::u16string> DismountCards(MountProtocol& protocol, std::u16string_view nameOrAll);

// The notice file: the folder as its only line, without a line end.
bool WriteMountChangeNotice(const platform::Device& device, std::u16string_view folder);
// The notice's first line, its line end dropped, in either form; nothing when there is no notice
// file, and nothing either when it holds UTF-16 cut in the middle of a unit. Reads at most a
// line's worth: a longer notice gives its start, which names no card.
std::optional<std::u16string> ReadMountChangeNotice(const platform::Device& device);

}  // namespace engine
