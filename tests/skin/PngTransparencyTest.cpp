// PNGs that carry a transparency chunk (tRNS): a palette with transparent entries, or a colour
// key on a true-colour image, as image editors often write them. The skin takes transparency
// from its mask packs, so such a file decodes to its colours and nothing else.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "skin/ByteStream.h"
#include "skin/PngDecoder.h"
#include "skin/SkinBitmap.h"
#include "tests/skin/SkinTestSupport.h"

namespace {

using Rgb = std::array<std::uint8_t, 3>;

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The file with a tRNS chunk placed before its image data, where the format wants it: a length
// (big-endian), the type, the data, and a CRC-32 of type and data.
std::vector<std::uint8_t> WithTransparency(const std::vector<std::uint8_t>& png, const std::vector<std::uint8_t>& data) {
  constexpr std::string_view kData = "IDAT";
  const auto found = std::search(png.begin(), png.end(), kData.begin(), kData.end());
  EXPECT_NE(found, png.end());
  const auto chunkStart = found - 4;  // its length field
  std::vector<std::uint8_t> chunk;
  PutBigEndian(chunk, static_cast<std::uint32_t>(data.size()));
  for (char c : std::string_view("tRNS")) chunk.push_back(static_cast<std::uint8_t>(c));
  chunk.insert(chunk.end(), data.begin(), data.end());
  PutBigEndian(chunk, static_cast<std::uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4))));
  std::vector<std::uint8_t> out(png.begin(), chunkStart);
  out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), chunkStart, png.end());
  return out;
}

// The colours of a one-row image, left to right.
std::vector<Rgb> DecodedRow(const std::vector<std::uint8_t>& png) {
  CSkinBitmap bitmap;
  CMemStream stream(png.data(), png.size());
  if (!DecodePng(bitmap, stream)) return {};
  std::vector<Rgb> row;
  for (int x = 0; x < bitmap.width(); ++x) {
    const std::uint8_t* p = bitmap.bits() + static_cast<std::size_t>(x) * 3;  // blue, green, red
    row.push_back({p[2], p[1], p[0]});
  }
  return row;
}

struct Case {
  const char* name;
  int colourType;
  int bitDepth;
  std::vector<std::uint8_t> samples;  // one row
  std::vector<std::uint8_t> transparency;
  std::vector<Rgb> colours;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class PngTransparency : public ::testing::TestWithParam<Case> {};

TEST_P(PngTransparency, DecodesToTheColoursAlone) {
  const Case& c = GetParam();
  const auto width = static_cast<int>(c.colours.size());
  const std::vector<std::uint8_t> plain = skin_test::EncodePng(width, 1, c.colourType, c.bitDepth, c.samples);
  ASSERT_EQ(DecodedRow(plain), c.colours);  // the same file without the chunk
  EXPECT_EQ(DecodedRow(WithTransparency(plain, c.transparency)), c.colours);
}

// The test palette is black, red, green, blue.
INSTANTIATE_TEST_SUITE_P(
    Skin, PngTransparency,
    ::testing::Values(
        // Red fully and green half transparent; indices 1, 2, 3, 0 in one byte each.
        Case{"Palette8", PNG_COLOR_TYPE_PALETTE, 8, {1, 2, 3, 0}, {255, 0, 128},
             {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}}},
        // Indices 1, 0, 2, 3 packed two bits each.
        Case{"Palette2", PNG_COLOR_TYPE_PALETTE, 2, {0x4B}, {0, 0},
             {{255, 0, 0}, {0, 0, 0}, {0, 255, 0}, {0, 0, 255}}},
        // The colour key 10, 20, 30 (16 bits a sample) matches the first pixel.
        Case{"RgbKey", PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 40, 50, 60}, {0, 10, 0, 20, 0, 30},
             {{10, 20, 30}, {40, 50, 60}}},
        // The grey key 7 matches the second pixel.
        Case{"GreyKey", PNG_COLOR_TYPE_GRAY, 8, {200, 7}, {0, 7}, {{200, 200, 200}, {7, 7, 7}}}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
