// Where a card file's data area starts: the first 1024 bytes belong to the card manager (its
// header and reserved bytes), and the driver serves the bytes from here on as the disk. Fixed
// for every stored card.
#pragma once

#include <cstdint>

namespace cryptdisk {

inline constexpr std::uint64_t kCardDataOffset = 1024;

}  // namespace cryptdisk
