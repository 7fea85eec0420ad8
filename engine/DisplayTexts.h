// The display texts of a card's size and used space, as the card list shows them. Each variant
// belongs to the moment the value was learnt: at creation, from the card file header, or from
// the mounted volume. Leading blanks are removed ("1.0 MB", not "  1.0 MB").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// "<whole>.0 MB" or "<whole>.0 GB" for the new card request's unit ("MB" or "GB"); empty for
// any other unit.
std::u16string CreationSizeText(std::uint32_t size, std::u16string_view unit);
// A new card has used nothing: "0.0 KB".
std::u16string CreationUsedText();

// Whole numbers only: the units are integer shifts of the value.
std::u16string HeaderSizeText(std::uint32_t size);
std::u16string HeaderUsedText(std::uint32_t used);

// GB only above 1073741824 bytes, so exactly 1 GB reads "1024.0 MB" here.
std::u16string MountedSizeText(std::uint32_t size);
// The one variant with fractions (12.3 MB).
std::u16string MountedUsedText(std::uint32_t used);

}  // namespace engine
