// Random damage to PNG streams, pack indexes and mask packs, built with the address and
// undefined-behaviour sanitizers: every input must leave the image empty or decoded, never crash
// and never read outside a buffer. Runs for a fixed short time from fixed seeds.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <chrono>
#include <random>

#include "platform/core/Text.h"
#include "skin/ByteStream.h"
#include "skin/PackIndex.h"
#include "skin/PngDecoder.h"
#include "skin/SkinImages.h"
#include "tests/skin/SkinTestSupport.h"
#include "tests/support/TempDevice.h"

namespace {

using skin_test::EncodePng;
using skin_test::Gzip;
using skin_test::IndexBytes;
using skin_test::WriteFile;

// Each test runs for about this long, and at least its number of rounds however slow the host.
constexpr auto kRunTime = std::chrono::milliseconds(1500);
// The loops stop only once the deadline has passed and this floor is reached. A pack round writes
// four files and loads five entries, so its floor is lower.
constexpr std::uint64_t kLeastPngRounds = 2000;
constexpr std::uint64_t kLeastPackRounds = 60;

// Seeded with the round number, so the seed printed by a failed assertion replays the same damage
// on the same standard library.
class Mutator {
 public:
  explicit Mutator(std::uint64_t seed) : random_(seed) {}

  // Gives a value from 0 to bound - 1. A bound of 0 would wrap to the full 32-bit range, so Mutate
  // never draws a position in an empty buffer.
  std::uint32_t Below(std::uint32_t bound) { return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(random_); }

  // Applies one to four edits in turn, each at a position drawn from the current size. An edit can
  // therefore hit bytes an earlier one inserted, and a truncation limits later edits to what is
  // left.
  void Mutate(std::vector<std::uint8_t>& bytes) {
    const std::uint32_t steps = 1 + Below(4);
    for (std::uint32_t step = 0; step < steps; ++step) {
      // Truncation at position 0 can empty the buffer; it then grows by one random byte instead of
      // drawing a position.
      if (bytes.empty()) {
        bytes.push_back(static_cast<std::uint8_t>(Below(256)));
        continue;
      }
      const std::size_t at = Below(static_cast<std::uint32_t>(bytes.size()));
      switch (Below(6)) {
        case 0:
          bytes[at] ^= static_cast<std::uint8_t>(1u << Below(8));
          break;
        case 1: {
          static constexpr std::uint8_t kInteresting[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0x10, 0x40};
          bytes[at] = kInteresting[Below(std::size(kInteresting))];
          break;
        }
        case 2:
          bytes.resize(at);
          break;
        case 3:
          bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), Below(16) + 1, static_cast<std::uint8_t>(Below(256)));
          break;
        case 4: {
          // A whole 32-bit field set to an extreme: sizes, offsets, dimensions.
          static constexpr std::uint32_t kExtremes[] = {0, 1, 4, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x10000, 5000};
          const std::uint32_t value = kExtremes[Below(std::size(kExtremes))];
          // Written big-endian, as PNG lengths and dimensions are, and clipped at the end: 0x10000
          // becomes 00 01 00 00, and two bytes from the end only 00 01 is written.
          for (std::size_t i = 0; i < 4 && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
          break;
        }
        default:
          bytes[at] = static_cast<std::uint8_t>(Below(256));
          break;
      }
    }
  }

 private:
  std::mt19937_64 random_;
};

// Recomputes every chunk's CRC, so that damage reaches the decoder past libpng's checks.
void FixChunkCrcs(std::vector<std::uint8_t>& png) {
  // Starts past the 8-byte PNG signature. Each chunk is a 4-byte length, a 4-byte type, its data
  // and a 4-byte CRC over type and data, so 12 bytes plus the length.
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const std::uint32_t length = (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) |
                                 (std::uint32_t{png[at + 2]} << 8) | png[at + 3];
    // A damaged length that runs past the end stops the walk, and later chunks keep their old
    // CRCs; the loop guard keeps this subtraction from wrapping.
    if (length > png.size() - at - 12) return;
    const std::uint32_t crc = static_cast<std::uint32_t>(::crc32(0, png.data() + at + 4, length + 4));
    for (int i = 0; i < 4; ++i) png[at + 8 + length + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    at += 12 + length;
  }
}

// Seeds span colour types and bit depths so damage reaches different decoder paths. Each sample
// count matches its shape: for example, 7 pixels at 2 bits need 2 bytes per row, 4 for two rows.
std::vector<std::vector<std::uint8_t>> PngSeeds() {
  std::vector<std::uint8_t> rgb(5 * 3 * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 17);
  return {
      EncodePng(5, 3, PNG_COLOR_TYPE_RGB, 8, rgb),
      EncodePng(5, 3, PNG_COLOR_TYPE_RGB, 8, rgb, 1.0),
      EncodePng(4, 2, PNG_COLOR_TYPE_GRAY, 16, std::vector<std::uint8_t>(16, 0x5A)),
      EncodePng(7, 2, PNG_COLOR_TYPE_PALETTE, 2, {0x1B, 0x40, 0xE4, 0x00}),
      EncodePng(3, 3, PNG_COLOR_TYPE_RGB_ALPHA, 8, std::vector<std::uint8_t>(36, 0x80)),
      EncodePng(9, 1, PNG_COLOR_TYPE_GRAY, 1, {0xAA, 0x80}),
  };
}

TEST(SkinFuzz, DamagedPngStreams) {
  const auto seeds = PngSeeds();
  std::uint64_t decoded = 0;
  std::uint64_t runs = 0;
  const auto end = std::chrono::steady_clock::now() + kRunTime;
  for (std::uint64_t seed = 1; runs < kLeastPngRounds || std::chrono::steady_clock::now() < end; ++seed, ++runs) {
    Mutator mutator(seed);
    std::vector<std::uint8_t> png = seeds[mutator.Below(static_cast<std::uint32_t>(seeds.size()))];
    mutator.Mutate(png);
    // The other half keep stale CRCs, so libpng's own rejection is exercised too.
    if (mutator.Below(2) == 0) FixChunkCrcs(png);
    CSkinBitmap bitmap;
    CMemStream stream(png.data(), png.size());
    // The decoder's contract is that true leaves a non-empty bitmap within the side limit and
    // false leaves an empty bitmap.
    if (DecodePng(bitmap, stream)) {
      ++decoded;
      ASSERT_FALSE(bitmap.IsEmpty()) << "seed " << seed;
      ASSERT_LE(bitmap.width(), CSkinBitmap::kMaxSide);
      // Touch every byte the bitmap claims to hold.
      unsigned sum = 0;
      // Reads stride * 3 * height bytes, so the address sanitizer catches a buffer shorter than
      // the bitmap reports.
      const std::size_t bytes = static_cast<std::size_t>(bitmap.stride()) * 3 * static_cast<std::size_t>(bitmap.height());
      for (std::size_t i = 0; i < bytes; ++i) sum += bitmap.bits()[i];
      (void)sum;
    } else {
      ASSERT_TRUE(bitmap.IsEmpty()) << "seed " << seed;
    }
  }
  std::printf("%llu damaged PNG streams, %llu still decoded\n", static_cast<unsigned long long>(runs),
              static_cast<unsigned long long>(decoded));
  // Damage that leaves a stream whole must still decode: the seeds are not all refused.
  EXPECT_GT(decoded, 0u);
}

TEST(SkinFuzz, DamagedPacks) {
  testing_support::TempDevice temp;
  const auto seeds = PngSeeds();
  std::vector<std::uint8_t> images;
  std::vector<skin_test::IndexEntry> imageEntries;
  for (std::uint32_t i = 0; i < seeds.size(); ++i) {
    imageEntries.push_back({i, static_cast<std::uint32_t>(images.size()), static_cast<std::uint32_t>(seeds[i].size())});
    images.insert(images.end(), seeds[i].begin(), seeds[i].end());
  }
  const std::vector<std::uint8_t> imageIndex = IndexBytes(imageEntries);
  // Masks for images 0 (5 x 3) and 2 (4 x 2), and an empty one for 3.
  std::vector<std::uint8_t> masks(4 + 15, 0x80);
  masks.insert(masks.end(), 4 + 8, 0xFF);
  masks.insert(masks.end(), 4, 0);
  const std::vector<std::uint8_t> maskData = Gzip(masks);
  // Each mask record is 4 bytes followed by one byte per pixel: 4 + 15 for 5 x 3, 4 + 8 for 4 x 2,
  // and 4 alone for the empty one. That gives the offsets 0, 19 and 31 used here.
  const std::vector<std::uint8_t> maskIndex = IndexBytes({{0, 0, 19}, {2, 19, 12}, {3, 31, 4}});

  // A 16 x 16 target; positions from -4 to 15 put drawings partly off each edge.
  auto dc = platform::CreateCompatibleDC(nullptr);
  platform::HBITMAP target = platform::CreateCompatibleBitmap(dc.get(), 16, 16);
  dc->SelectObject(target);

  std::uint64_t runs = 0;
  const auto end = std::chrono::steady_clock::now() + kRunTime;
  for (std::uint64_t seed = 1; runs < kLeastPackRounds || std::chrono::steady_clock::now() < end; ++seed, ++runs) {
    Mutator mutator(seed);
    std::vector<std::uint8_t> files[4] = {imageIndex, images, maskIndex, maskData};
    const std::uint32_t damaged = mutator.Below(4);
    mutator.Mutate(files[damaged]);
    // Fresh files each time: rewriting a file in place waits for the disk.
    const std::filesystem::path folder = temp.root() / std::to_string(seed);
    WriteFile(folder / "img.idx", files[0]);
    WriteFile(folder / "img.dat", files[1]);
    WriteFile(folder / "mask.idx", files[2]);
    // Half the time, damaged mask data is wrapped in a second, intact gzip layer. It then
    // decompresses, and the loader meets the damage in its content.
    WriteFile(folder / "mask.dat", damaged == 3 && mutator.Below(2) == 0 ? Gzip(files[3]) : files[3]);
    const std::u16string at = u"\\" + platform::Utf8ToUtf16(std::to_string(seed)) + u"\\";

    // Numbers 0 to 4 take in images with a mask (0, 2), with an empty mask (3) and without one (1,
    // 4).
    for (std::uint32_t number = 0; number <= 4; ++number) {
      FindPackEntry(at + u"img.idx", number, temp.device());
      CSkinBitmap bitmap;
      LoadSkinImage(bitmap, at + u"img.idx", number, at + u"img.dat", temp.device());
      SkinMask mask;
      // A successful load is not checked; only a failed one must leave the mask empty.
      if (!LoadSkinMask(at + u"mask.idx", number, at + u"mask.dat", mask, temp.device())) {
        ASSERT_TRUE(mask.empty()) << "seed " << seed;
      }
      const int x = static_cast<int>(mutator.Below(20)) - 4;
      const int y = static_cast<int>(mutator.Below(20)) - 4;
      // Drawn whether or not the loads succeeded, so empty bitmaps and masks pass through the
      // blend too.
      BlendDraw(dc.get(), x, y, bitmap, mask);
    }
    std::filesystem::remove_all(folder);
  }
  std::printf("%llu damaged packs\n", static_cast<unsigned long long>(runs));
}

}  // namespace
