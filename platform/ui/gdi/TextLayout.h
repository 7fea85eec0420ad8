// DrawText's layout, apart from any device context or font: prefix marks, line breaks, word
// wrapping, tab stops and end ellipses over the advances of the characters.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr std::uint32_t DT_TOP = 0x00000000;
inline constexpr std::uint32_t DT_LEFT = 0x00000000;
inline constexpr std::uint32_t DT_CENTER = 0x00000001;
inline constexpr std::uint32_t DT_RIGHT = 0x00000002;
inline constexpr std::uint32_t DT_VCENTER = 0x00000004;
inline constexpr std::uint32_t DT_BOTTOM = 0x00000008;
inline constexpr std::uint32_t DT_WORDBREAK = 0x00000010;
inline constexpr std::uint32_t DT_SINGLELINE = 0x00000020;
inline constexpr std::uint32_t DT_EXPANDTABS = 0x00000040;
inline constexpr std::uint32_t DT_NOCLIP = 0x00000100;
inline constexpr std::uint32_t DT_EXTERNALLEADING = 0x00000200;
inline constexpr std::uint32_t DT_CALCRECT = 0x00000400;
inline constexpr std::uint32_t DT_NOPREFIX = 0x00000800;
inline constexpr std::uint32_t DT_END_ELLIPSIS = 0x00008000;

// One line as DrawText shows it.
struct TextLine {
  std::u16string text;
  std::vector<int> x;   // left edge of each code unit, from the line's left edge
  int width = 0;
  int underlined = -1;  // the code unit marked by a prefix, or -1
};

struct PrefixedText {
  std::u16string text;
  int underlined = -1;
};

// "&x" shows x underlined, "&&" shows one '&'; with several marks the last one counts.
PrefixedText StripPrefixes(std::u16string_view text);

struct LayoutRules {
  std::uint32_t format = 0;
  int maxWidth = 0;    // the rectangle's width: where words wrap and ellipses cut
  int tabWidth = 0;    // distance between tab stops, with DT_EXPANDTABS
  int dotAdvance = 0;  // advance of '.', with DT_END_ELLIPSIS
};

// Lines break at CR, LF and CR LF unless DT_SINGLELINE. With DT_WORDBREAK a line that would
// pass maxWidth breaks after the last word that fits; the spaces at the break belong to no line.
// A word wider than a whole line is not split: it takes a line of its own, wider than maxWidth,
// as on the device. With DT_END_ELLIPSIS a line wider than maxWidth is cut and ends in "...".
// `advances` holds one entry per code unit of `text`.
std::vector<TextLine> LayOutText(std::u16string_view text, std::span<const int> advances, int underlined,
                                 const LayoutRules& rules);

}  // namespace platform
