// The main program's description of one card: a value, copied whole into and out of the card
// table.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

struct CardRecord {
  std::u16string name;  // also the mount folder: a mounted card is "\" + name
  std::u16string file;  // full device path of the card file
  bool mounted = false;
  std::uint32_t size = 0;  // bytes
  std::u16string sizeText;
  std::uint32_t used = 0;     // bytes
  std::uint32_t timeout = 0;  // idle time-out in milliseconds
  std::u16string usedText;
  std::uint32_t passwordRequired = 0;  // as in the card file header: 1 when a key file guards the card

  bool operator==(const CardRecord&) const = default;
};

}  // namespace engine
