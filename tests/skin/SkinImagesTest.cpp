/*
 * Tests the skin image path from end to end. CSkinBitmap keeps 24-bit pixels bottom-up in blue,
 * green, red order, with each row padded to a wider stride. DecodePng fills such a bitmap from a
 * CMemStream. BlendDraw mixes a bitmap onto a device context through a per-pixel SkinMask using
 * integer arithmetic. LoadSkinImage and LoadSkinMask first look up a number in an index file, then
 * read that entry's bytes from a data file. CIconSet combines these, taking its file names from a
 * CSkinConfig. Memory canvases and pixel readers let each test compare exact byte values.
 */
#include "skin/SkinImages.h"

#include <gtest/gtest.h>
#include <png.h>

#include "skin/ByteStream.h"
#include "skin/IconSet.h"
#include "skin/PngDecoder.h"
#include "tests/skin/SkinTestSupport.h"
#include "tests/support/TempDevice.h"

namespace {

using namespace platform;
using skin_test::EncodePng;
using skin_test::Gzip;
using skin_test::IndexBytes;
using skin_test::WriteFile;
using testing_support::TempDevice;

// A memory context with a bitmap of its own, filled with one colour.
struct Canvas {
  // The bitmap is selected into the context before filling, so later drawing and GetPixel work on
  // it.
  Canvas(int width, int height, COLORREF fill) : dc(CreateCompatibleDC(nullptr)) {
    bitmap = CreateCompatibleBitmap(dc.get(), width, height);
    dc->SelectObject(bitmap);
    dc->FillSolidRect(RECT{0, 0, width, height}, fill);
  }
  std::unique_ptr<DeviceContext> dc;
  HBITMAP bitmap;
};

bool Decode(CSkinBitmap& bitmap, const std::vector<std::uint8_t>& png) {
  CMemStream stream(png.data(), png.size());
  // Returns DecodePng's result. Some tests reuse one bitmap across several calls, so its state
  // after a failed decode is part of what they check.
  return DecodePng(bitmap, stream);
}

// Bytes of the pixel at (x, y) from the top, in memory order blue, green, red.
std::array<std::uint8_t, 3> PixelBytes(const CSkinBitmap& bitmap, int x, int y) {
  // Rows are stored bottom-up, so image row y is memory row height - 1 - y. Each row holds stride
  // pixels of 3 bytes. For example, in a 5 x 2 image with stride 8, pixel (0, 0) starts at byte (1
  // x 8 + 0) x 3 = 24.
  const std::uint8_t* p =
      bitmap.bits() + (static_cast<std::size_t>(bitmap.height() - 1 - y) * bitmap.stride() + x) * 3;
  return {p[0], p[1], p[2]};
}

TEST(SkinBitmap, AFivePixelWideImageHasAStrideOfEightAndDrawsFiveColumns) {
  CSkinBitmap bitmap;
  std::vector<std::uint8_t> rgb(5 * 2 * 3);
  // The input is in red, green, blue order, so every third byte starting at 0 is a red sample.
  for (std::size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 200;  // red
  rgb[0] = 10;                                                  // top-left: red 10
  ASSERT_TRUE(bitmap.SetPixels(rgb, 5, 2));
  EXPECT_EQ(bitmap.width(), 5);
  EXPECT_EQ(bitmap.stride(), 8);
  // Top row of the image is the last row in memory, bytes blue, green, red.
  EXPECT_EQ(bitmap.bits()[(1 * 8 + 0) * 3 + 2], 10);
  EXPECT_EQ(bitmap.bits()[(0 * 8 + 0) * 3 + 2], 200);

  Canvas canvas(12, 4, RGB(1, 2, 3));
  ASSERT_TRUE(bitmap.Draw(canvas.dc.get(), 1, 1));
  // Drawing at (1, 1) puts image pixel (0, 0) at canvas (1, 1). Only columns 1 to 5 receive the
  // image, so the padding pixels of each row are never drawn.
  EXPECT_EQ(canvas.dc->GetPixel(1, 1), RGB(10, 0, 0));
  EXPECT_EQ(canvas.dc->GetPixel(5, 2), RGB(200, 0, 0));
  EXPECT_EQ(canvas.dc->GetPixel(6, 1), RGB(1, 2, 3));
  EXPECT_EQ(canvas.dc->GetPixel(0, 1), RGB(1, 2, 3));
}

TEST(SkinBitmap, RefusesShortDataAndEmptiesOnDestroy) {
  CSkinBitmap bitmap;
  // A 5 x 2 image needs 30 bytes. 29 are refused, and the bitmap stays empty.
  EXPECT_FALSE(bitmap.SetPixels(std::vector<std::uint8_t>(5 * 3 * 2 - 1), 5, 2));
  EXPECT_TRUE(bitmap.IsEmpty());
  // Each side must be between 1 and kMaxSide.
  EXPECT_FALSE(bitmap.Create(0, 4));
  EXPECT_FALSE(bitmap.Create(CSkinBitmap::kMaxSide + 1, 1));
  ASSERT_TRUE(bitmap.Create(3, 3));
  EXPECT_NE(bitmap.DrawingContext(), nullptr);
  bitmap.Destroy();
  EXPECT_TRUE(bitmap.IsEmpty());
  Canvas canvas(4, 4, RGB(0, 0, 0));
  // An emptied bitmap refuses to draw and leaves the canvas as it was.
  EXPECT_FALSE(bitmap.Draw(canvas.dc.get(), 0, 0));
}

TEST(SkinBitmap, CapturesAnAreaOfAContext) {
  Canvas canvas(10, 10, RGB(0, 0, 255));
  canvas.dc->SetPixel(3, 4, RGB(9, 8, 7));
  CSkinBitmap captured;
  // Corners (3, 4) and (6, 6) give a 3 x 2 capture, so the right and bottom edges are exclusive.
  // The pixel set to RGB(9, 8, 7) is read back as 7, 8, 9, and pure blue as 255, 0, 0.
  ASSERT_TRUE(captured.Capture(canvas.dc.get(), 3, 4, 6, 6));
  EXPECT_EQ(captured.width(), 3);
  EXPECT_EQ(captured.height(), 2);
  EXPECT_EQ(PixelBytes(captured, 0, 0), (std::array<std::uint8_t, 3>{7, 8, 9}));
  EXPECT_EQ(PixelBytes(captured, 2, 1), (std::array<std::uint8_t, 3>{255, 0, 0}));
}

TEST(MemStream, ReadsWholeElementsWithinTheBlock) {
  const std::uint8_t block[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  CMemStream stream(block, sizeof block);
  std::uint8_t out[8] = {};
  // Read takes an element size and a count and returns whole elements only. The 10-byte block
  // yields two 4-byte elements, leaving the position at 8.
  EXPECT_EQ(stream.Read(out, 4, 2), 2u);
  EXPECT_EQ(stream.Read(out, 4, 2), 0u);  // two bytes copied, no whole element
  EXPECT_EQ(stream.Tell(), 10);
  EXPECT_TRUE(stream.AtEnd());
  EXPECT_EQ(stream.GetByte(), -1);
  // Origin 2 counts from the end, so 10 - 3 gives byte 7. Origin 1 counts from the current
  // position and clamps at 0 instead of failing. Origin 3 is refused.
  EXPECT_TRUE(stream.Seek(-3, 2));
  EXPECT_EQ(stream.GetByte(), 7);
  EXPECT_TRUE(stream.Seek(-100, 1));
  EXPECT_EQ(stream.Tell(), 0);
  EXPECT_FALSE(stream.Seek(0, 3));
  EXPECT_EQ(stream.Read(out, 0, 5), 0u);
  // Seeking past the end is allowed. PastEnd then reports 1, and reads return nothing.
  EXPECT_TRUE(stream.Seek(20, 0));
  EXPECT_EQ(stream.PastEnd(), 1);
  EXPECT_EQ(stream.Read(out, 1, 1), 0u);
  stream.Close();
  // After Close, both PastEnd and Tell report -1.
  EXPECT_EQ(stream.PastEnd(), -1);
  EXPECT_EQ(stream.Tell(), -1);
}

TEST(MemStream, WritingCopiesAGivenBlockAndGrows) {
  const std::uint8_t block[3] = {1, 2, 3};
  CMemStream stream(block, sizeof block);
  ASSERT_TRUE(stream.Seek(1, 0));
  const std::vector<std::uint8_t> data(5000, 7);
  // Writing 5000 bytes at position 1 gives a size of 1 + 5000 = 5001. The stream works on its own
  // copy, so the caller's block keeps its bytes.
  EXPECT_EQ(stream.Write(data.data(), 1, data.size()), data.size());
  EXPECT_EQ(stream.Size(), 5001);
  EXPECT_EQ(block[1], 2);  // the given block is never written
  EXPECT_EQ(stream.data()[0], 1);
  EXPECT_EQ(stream.data()[1], 7);
  EXPECT_TRUE(stream.PutByte(9));
  // PutByte writes at the current position 5001 and grows the stream again.
  EXPECT_EQ(stream.data()[5001], 9);
}

struct PngCase {
  const char* name;
  int colourType;
  int bitDepth;
  std::vector<std::uint8_t> samples;  // 2 x 1 pixels
  std::array<std::uint8_t, 3> left;   // decoded red, green, blue
  std::array<std::uint8_t, 3> right;
};

class PngKinds : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngKinds, DecodeToEightBitRgb) {
  const PngCase& c = GetParam();
  CSkinBitmap bitmap;
  ASSERT_TRUE(Decode(bitmap, EncodePng(2, 1, c.colourType, c.bitDepth, c.samples)));
  ASSERT_EQ(bitmap.width(), 2);
  ASSERT_EQ(bitmap.height(), 1);
  const auto left = PixelBytes(bitmap, 0, 0);
  const auto right = PixelBytes(bitmap, 1, 0);
  // PixelBytes gives blue, green, red, so the bytes are reversed before comparing with the red,
  // green, blue expectations.
  EXPECT_EQ((std::array<std::uint8_t, 3>{left[2], left[1], left[0]}), c.left);
  EXPECT_EQ((std::array<std::uint8_t, 3>{right[2], right[1], right[0]}), c.right);
}

// Sixteen-bit samples are big-endian and keep their high byte, so 0x1234 becomes 0x12. The one-bit
// byte 0x40 holds the bits 0 and 1, giving black then white. The two-bit byte 0x60 holds palette
// indices 1 and 2, whose colours come from EncodePng. Alpha is dropped without changing the
// colours, even where it is 0.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PngKinds,
    ::testing::Values(PngCase{"Rgb8", PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 250, 251, 252}, {1, 2, 3}, {250, 251, 252}},
                      PngCase{"Grey16", PNG_COLOR_TYPE_GRAY, 16, {0x12, 0x34, 0xAB, 0xCD}, {0x12, 0x12, 0x12},
                              {0xAB, 0xAB, 0xAB}},
                      PngCase{"Grey1", PNG_COLOR_TYPE_GRAY, 1, {0x40}, {0, 0, 0}, {255, 255, 255}},
                      PngCase{"Palette2", PNG_COLOR_TYPE_PALETTE, 2, {0x60}, {255, 0, 0}, {0, 255, 0}},
                      PngCase{"Rgb16", PNG_COLOR_TYPE_RGB, 16, {1, 0, 2, 0, 3, 0, 0xFE, 0, 0xFD, 0, 0xFC, 0},
                              {1, 2, 3}, {0xFE, 0xFD, 0xFC}},
                      PngCase{"RgbaStripped", PNG_COLOR_TYPE_RGB_ALPHA, 8, {9, 8, 7, 0, 6, 5, 4, 255}, {9, 8, 7},
                              {6, 5, 4}}),
    [](const ::testing::TestParamInfo<PngCase>& param) { return std::string(param.param.name); });

TEST(DecodePng, CorrectsAFilesGammaToTheScreens) {
  // A file gamma of 1/2.2 is the screen's: nothing changes. 1.0 (linear) brightens mid-grey.
  CSkinBitmap same;
  // The last argument is the file gamma written into the image.
  ASSERT_TRUE(Decode(same, EncodePng(1, 1, PNG_COLOR_TYPE_RGB, 8, {128, 128, 128}, 1 / 2.2)));
  EXPECT_EQ(PixelBytes(same, 0, 0)[0], 128);
  CSkinBitmap linear;
  ASSERT_TRUE(Decode(linear, EncodePng(1, 1, PNG_COLOR_TYPE_RGB, 8, {128, 128, 128}, 1.0)));
  EXPECT_GT(PixelBytes(linear, 0, 0)[0], 180);
}

TEST(DecodePng, BadStreamsLeaveTheBitmapEmpty) {
  const std::vector<std::uint8_t> good = EncodePng(4, 4, PNG_COLOR_TYPE_RGB, 8, std::vector<std::uint8_t>(48, 90));
  CSkinBitmap bitmap;
  ASSERT_TRUE(Decode(bitmap, good));
  // A stream cut in half, an empty stream, and bytes that lack the PNG signature all fail. After a
  // failure the reused bitmap is empty.
  std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  EXPECT_FALSE(Decode(bitmap, cut));
  EXPECT_TRUE(bitmap.IsEmpty());
  EXPECT_FALSE(Decode(bitmap, {}));
  std::vector<std::uint8_t> notPng(100, 0x42);
  EXPECT_FALSE(Decode(bitmap, notPng));
  // A header claiming a huge image is refused before anything is allocated.
  std::vector<std::uint8_t> huge = good;
  // In any PNG, the IHDR width starts at byte 16: 8 signature bytes, then a 4-byte length and a
  // 4-byte type. It is big-endian.
  huge[16] = 0x00;
  huge[17] = 0x10;  // width 0x00100004: over a million pixels
  EXPECT_FALSE(Decode(bitmap, huge));
  EXPECT_TRUE(bitmap.IsEmpty());
}

TEST(BlendDraw, FollowsTheIntegerFormula) {
  CSkinBitmap image;
  // Image bytes: white, mid-grey, black, then a pixel for the half-covered case.
  ASSERT_TRUE(image.SetPixels(std::vector<std::uint8_t>{255, 255, 255, 128, 128, 128, 0, 0, 0, 200, 100, 50}, 4, 1));
  // The mask has one byte per image pixel, in the same order as the four pixels.
  const SkinMask mask{255, 255, 0, 128};
  Canvas canvas(6, 3, RGB(40, 80, 120));
  BlendDraw(canvas.dc.get(), 1, 1, image, mask);
  // Fully covered: S x 255 >> 8, whatever the background.
  EXPECT_EQ(canvas.dc->GetPixel(1, 1), RGB(254, 254, 254));
  // For mid-grey, 128 x 255 = 32640, and shifting right by 8 gives 127. White gives 254 the same
  // way.
  EXPECT_EQ(canvas.dc->GetPixel(2, 1), RGB(127, 127, 127));
  // Mask 0: the background as it was, although the image is black there.
  EXPECT_EQ(canvas.dc->GetPixel(3, 1), RGB(40, 80, 120));
  // (255 S - (255 - a)(255 - D)) >> 8, or 0 when negative.
  const auto blend = [](unsigned s, unsigned a, unsigned d) {
    const unsigned source = 255 * s;
    const unsigned uncovered = (255 - a) * (255 - d);
    return static_cast<std::uint8_t>(source >= uncovered ? (source - uncovered) >> 8 : 0);
  };
  // For example, red 200 over 40 with coverage 128: 255 x 200 = 51000, minus 127 x 215 = 27305,
  // leaves 23695, which shifted right by 8 is 92. Blue 50 over 120 gives 12750 against 17145, so
  // it clamps to 0.
  EXPECT_EQ(canvas.dc->GetPixel(4, 1), RGB(blend(200, 128, 40), blend(100, 128, 80), blend(50, 128, 120)));
  EXPECT_EQ(blend(50, 128, 120), 0);  // the negative case really occurs above
  // Outside the image nothing changed.
  EXPECT_EQ(canvas.dc->GetPixel(5, 1), RGB(40, 80, 120));
  EXPECT_EQ(canvas.dc->GetPixel(1, 0), RGB(40, 80, 120));
}

TEST(BlendDraw, SkipsAMissingImageOrAShortMask) {
  CSkinBitmap image;
  ASSERT_TRUE(image.SetPixels(std::vector<std::uint8_t>(2 * 2 * 3, 0), 2, 2));
  Canvas canvas(4, 4, RGB(10, 20, 30));
  // The 2 x 2 image gets a mask of only 3 bytes, one fewer than its pixels. Neither this call nor
  // the one with an empty image changes the canvas.
  BlendDraw(canvas.dc.get(), 0, 0, image, SkinMask{255, 255, 255});
  BlendDraw(canvas.dc.get(), 0, 0, CSkinBitmap(), SkinMask{255, 255, 255, 255});
  EXPECT_EQ(canvas.dc->GetPixel(0, 0), RGB(10, 20, 30));
  EXPECT_EQ(canvas.dc->GetPixel(1, 1), RGB(10, 20, 30));
}

// An image pack and a mask pack in a temporary device.
class PackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    png_ = EncodePng(2, 2, PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120});
    std::vector<std::uint8_t> data = png_;
    // Seven filler bytes put the PNG at offset 7. Entry 3 covers it exactly, entry 4 stops 10
    // bytes short, and entry 5 claims 100000 bytes, running past the end of the file.
    data.insert(data.begin(), 7, 0xEE);  // filler before the image
    WriteFile(temp_.root() / "img.dat", data);
    const auto size = static_cast<std::uint32_t>(png_.size());
    WriteFile(temp_.root() / "img.idx", IndexBytes({{3, 7, size}, {4, 7, size - 10}, {5, 7, 100000}}));

    // Mask 3 (2 x 2) at offset 0, an empty mask 8 at offset 8.
    const std::vector<std::uint8_t> masks{0xAA, 0xAA, 0xAA, 0xAA, 0, 85, 170, 255, 1, 2, 3, 4};
    WriteFile(temp_.root() / "mask.dat", Gzip(masks));
    // The mask data is written through Gzip, and the index offsets count within the bytes before
    // Gzip. Entry 3 is a 4-byte leading field followed by the four mask bytes. Entry 8 is only a
    // field. Entry 9 runs past the end, entry 10 is smaller than a field, and entry 11 starts past
    // the end.
    WriteFile(temp_.root() / "mask.idx", IndexBytes({{3, 0, 8}, {8, 8, 4}, {9, 8, 40}, {10, 0, 3}, {11, 500, 8}}));
  }
  TempDevice temp_;
  std::vector<std::uint8_t> png_;
};

TEST_F(PackTest, LoadsAnImageFromItsOffset) {
  CSkinBitmap bitmap;
  ASSERT_TRUE(LoadSkinImage(bitmap, u"\\img.idx", 3, u"\\img.dat", temp_.device()));
  ASSERT_FALSE(bitmap.IsEmpty());
  // Pixel (1, 1) is the fourth input triple, 100, 110, 120, read back in blue, green, red order.
  EXPECT_EQ(PixelBytes(bitmap, 1, 1), (std::array<std::uint8_t, 3>{120, 110, 100}));
}

TEST_F(PackTest, BytesThatDoNotDecodeStillCountAsFound) {
  CSkinBitmap bitmap;
  // The entry is found and read but stops 10 bytes short of the PNG. The load still returns true,
  // and the bitmap stays empty.
  EXPECT_TRUE(LoadSkinImage(bitmap, u"\\img.idx", 4, u"\\img.dat", temp_.device()));
  EXPECT_TRUE(bitmap.IsEmpty());
}

TEST_F(PackTest, MissingEntriesAndEntriesPastTheEndLeaveTheImageEmpty) {
  CSkinBitmap bitmap;
  // Number 6 has no entry, and entry 5 ends past the data file. Each of these, and each missing
  // file below, returns false.
  EXPECT_FALSE(LoadSkinImage(bitmap, u"\\img.idx", 6, u"\\img.dat", temp_.device()));
  EXPECT_FALSE(LoadSkinImage(bitmap, u"\\img.idx", 5, u"\\img.dat", temp_.device()));
  EXPECT_FALSE(LoadSkinImage(bitmap, u"\\missing.idx", 3, u"\\img.dat", temp_.device()));
  EXPECT_FALSE(LoadSkinImage(bitmap, u"\\img.idx", 3, u"\\missing.dat", temp_.device()));
  EXPECT_TRUE(bitmap.IsEmpty());
}

TEST_F(PackTest, LoadsAMaskAfterItsLeadingField) {
  SkinMask mask;
  // The 4-byte leading field is skipped, and only the bytes after it form the mask.
  ASSERT_TRUE(LoadSkinMask(u"\\mask.idx", 3, u"\\mask.dat", mask, temp_.device()));
  EXPECT_EQ(mask, (SkinMask{0, 85, 170, 255}));
}

TEST_F(PackTest, AMaskEntryOfSizeFourIsEmptyButFound) {
  // The mask starts with content, so the test also shows that an empty entry clears it.
  SkinMask mask{1, 2, 3};
  EXPECT_TRUE(LoadSkinMask(u"\\mask.idx", 8, u"\\mask.dat", mask, temp_.device()));
  EXPECT_TRUE(mask.empty());
}

TEST_F(PackTest, BadMaskEntriesGiveNoMask) {
  SkinMask mask;
  EXPECT_FALSE(LoadSkinMask(u"\\mask.idx", 9, u"\\mask.dat", mask, temp_.device()));   // data ends early
  EXPECT_FALSE(LoadSkinMask(u"\\mask.idx", 10, u"\\mask.dat", mask, temp_.device()));  // shorter than its field
  EXPECT_FALSE(LoadSkinMask(u"\\mask.idx", 11, u"\\mask.dat", mask, temp_.device()));  // past the end
  EXPECT_FALSE(LoadSkinMask(u"\\mask.idx", 12, u"\\mask.dat", mask, temp_.device()));  // absent
  EXPECT_FALSE(LoadSkinMask(u"\\mask.idx", 3, u"\\nothing.dat", mask, temp_.device()));
  // After every failure the mask is left empty.
  EXPECT_TRUE(mask.empty());
}

TEST_F(PackTest, AnIconSetLoadsAndDrawsThroughItsMasks) {
  WriteFile(temp_.root() / "Inst" / "interfaces" / "Default.inf",
            "ICON16=..\\..\\img.dat\nICON16_INDEX=..\\..\\img.idx\nICON16_ALPHA=..\\..\\mask.dat\n"
            "ICON16_ALPHA_INDEX=..\\..\\mask.idx\n");
  // Skin paths never climb out of the skin folder: ".." is refused, so nothing loads.
  CSkinConfig refused(u"\\Inst\\", temp_.device());
  CIconSet icons;
  const std::uint32_t numbers[] = {3};
  // The size 16 matches the ICON16 keys in Default.inf. Because the paths are refused, slot 0
  // stays empty.
  icons.Load(16, numbers, refused, temp_.device());
  EXPECT_TRUE(icons.bitmap(0).IsEmpty());

  std::filesystem::copy(temp_.root() / "img.dat", temp_.root() / "Inst" / "interfaces" / "img.dat");
  std::filesystem::copy(temp_.root() / "img.idx", temp_.root() / "Inst" / "interfaces" / "img.idx");
  std::filesystem::copy(temp_.root() / "mask.dat", temp_.root() / "Inst" / "interfaces" / "mask.dat");
  std::filesystem::copy(temp_.root() / "mask.idx", temp_.root() / "Inst" / "interfaces" / "mask.idx");
  WriteFile(temp_.root() / "Inst" / "interfaces" / "Default.inf",
            "ICON16=img.dat\nICON16_INDEX=img.idx\nICON16_ALPHA=mask.dat\nICON16_ALPHA_INDEX=mask.idx\n");
  CSkinConfig skin(u"\\Inst\\", temp_.device());
  const std::uint32_t two[] = {3, 8};
  // Number 3 has both an image and a mask. Number 8 has an empty mask entry and no image entry, so
  // its bitmap stays empty.
  icons.Load(16, two, skin, temp_.device());
  EXPECT_EQ(icons.Size(), 16);
  ASSERT_EQ(icons.Count(), 2);
  EXPECT_FALSE(icons.bitmap(0).IsEmpty());
  EXPECT_EQ(icons.mask(0).size(), 4u);
  EXPECT_TRUE(icons.bitmap(1).IsEmpty());

  Canvas canvas(4, 4, RGB(0, 0, 0));
  icons.Draw(canvas.dc.get(), 0, 1, 1);
  // Index 5 is beyond the two loaded icons, and the test expects the call to leave the canvas
  // alone.
  icons.Draw(canvas.dc.get(), 5, 0, 0);
  // Mask rows are bottom-up: the image's bottom row has masks 0 and 85, its top row 170 and 255.
  EXPECT_EQ(canvas.dc->GetPixel(1, 2), RGB(0, 0, 0));
  // Canvas (2, 1) is the image's top-right pixel, 40, 50, 60, with mask 255. Each channel
  // therefore becomes S x 255 >> 8.
  EXPECT_EQ(canvas.dc->GetPixel(2, 1), RGB(40 * 255 >> 8, 50 * 255 >> 8, 60 * 255 >> 8));
  icons.Destroy();
  // Destroy drops every loaded icon, leaving the count at zero.
  EXPECT_EQ(icons.Count(), 0);
}

}  // namespace
