/*
 * Checks the card header kept in the first 16 bytes of a card file. The header is four 32-bit
 * words stored lowest byte first: size, used, password flag and time-out. It is written in place
 * over an existing host file and read back through the device's path lookup, with size and use
 * also rendered as text. Each test builds files on the host side of a TempDevice and then goes
 * through the engine's device-path functions, so both views must agree on where a file lives.
 */
#include "engine/CardHeader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "tests/support/TempDevice.h"

namespace {

using engine::CardHeader;
using testing_support::TempDevice;

// Reads the whole host file as raw bytes without going through the device, so a test sees exactly
// what WriteCardHeader left on disk.
std::vector<unsigned char> HostBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates parent folders first because the device paths used here are nested. Truncation makes
// each call replace the earlier contents, which the loop over short files relies on.
void WriteHostBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(CardHeader, WritesFourLittleEndianWordsInPlace) {
  TempDevice temp;
  const auto host = temp.root() / "Velnor" / "Data" / "Photos.nbl";
  WriteHostBytes(host, std::vector<unsigned char>(1024, 0xAA));

  // The fields are size, used, password flag and time-out. 0x10000400 goes to disk as 00 04 00 10,
  // lowest byte first, and the other three words follow the same way.
  const CardHeader header{0x10000400, 0x00A0B0C0, 1, 600000};
  ASSERT_TRUE(engine::WriteCardHeader(temp.device(), u"\\Velnor\\Data\\Photos.nbl", header));

  const std::vector<unsigned char> bytes = HostBytes(host);
  ASSERT_EQ(bytes.size(), 1024u);
  const std::vector<unsigned char> expected = {0x00, 0x04, 0x00, 0x10, 0xC0, 0xB0, 0xA0, 0x00,
                                               0x01, 0x00, 0x00, 0x00, 0xC0, 0x27, 0x09, 0x00};
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 16), expected);
  // Writing must neither resize nor rewrite the rest of the file: every byte from offset 16 on
  // keeps its 0xAA filler.
  EXPECT_EQ(std::count(bytes.begin() + 16, bytes.end(), 0xAA), 1024 - 16);  // the rest untouched

  // This path differs from the written one only in case, so looking up an existing file ignores
  // case.
  const auto reading = engine::ReadCardHeader(temp.device(), u"\\velnor\\data\\PHOTOS.nbl");
  ASSERT_TRUE(reading);
  EXPECT_EQ(reading->header, header);
  // Size texts use 1024-based units with one decimal. 0x10000400 is 268436480 bytes, about
  // 256.0009 MB, shown as 256.0 MB. 0x00A0B0C0 is 10531008 bytes, about 10.04 MB, shown as 10.0
  // MB.
  EXPECT_EQ(reading->sizeText, u"256.0 MB");
  EXPECT_EQ(reading->usedText, u"10.0 MB");
}

TEST(CardHeader, ShortFilesReadZeroForMissingWords) {
  TempDevice temp;
  struct Case {
    std::vector<unsigned char> bytes;
    CardHeader expected;
  };
  // Eight bytes hold two whole words. Six bytes leave the second word incomplete, so it reads as
  // zero just like a missing word. An empty file still reads, with all four words zero.
  const Case cases[] = {
      {{0x00, 0x00, 0x10, 0x00, 0x00, 0x04, 0x00, 0x00}, {1048576, 1024, 0, 0}},
      {{0x00, 0x00, 0x10, 0x00, 0x00, 0x04}, {1048576, 0, 0, 0}},
      {{}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    WriteHostBytes(temp.root() / "short.nbl", c.bytes);
    const auto reading = engine::ReadCardHeader(temp.device(), u"\\short.nbl");
    ASSERT_TRUE(reading) << c.bytes.size() << " bytes";
    EXPECT_EQ(reading->header, c.expected) << c.bytes.size() << " bytes";
  }
  const auto eightBytes = [&] {
    WriteHostBytes(temp.root() / "short.nbl", cases[0].bytes);
    return *engine::ReadCardHeader(temp.device(), u"\\short.nbl");
  }();
  // 1048576 bytes is exactly 1.0 MB and 1024 bytes exactly 1.0 KB, so the unit steps up at each
  // power of 1024.
  EXPECT_EQ(eightBytes.sizeText, u"1.0 MB");
  EXPECT_EQ(eightBytes.usedText, u"1.0 KB");
}

TEST(CardHeader, StorageCardSizeReadsAsTheCardSize) {
  TempDevice temp;
  WriteHostBytes(temp.root() / "c.nbl", std::vector<unsigned char>(512, 0x01));
  // 268436480 is 256 MB plus 1 KB and still rounds to 256.0 MB. 1073741824 bytes reaches the next
  // unit and shows as 1.0 GB.
  ASSERT_TRUE(engine::WriteCardHeader(temp.device(), u"\\c.nbl", {268436480, 1073741824, 0, 0}));
  const auto reading = engine::ReadCardHeader(temp.device(), u"\\c.nbl");
  ASSERT_TRUE(reading);
  EXPECT_EQ(reading->sizeText, u"256.0 MB");
  EXPECT_EQ(reading->usedText, u"1.0 GB");
}

TEST(CardHeader, MissingFilesAreNeitherReadNorCreated) {
  TempDevice temp;
  EXPECT_FALSE(engine::ReadCardHeader(temp.device(), u"\\Velnor\\Data\\Gone.nbl"));
  // Writing needs an existing file; it never creates one to hold the header.
  EXPECT_FALSE(engine::WriteCardHeader(temp.device(), u"\\Gone.nbl", {1, 2, 3, 4}));
  EXPECT_FALSE(std::filesystem::exists(temp.root() / "Gone.nbl"));
  // A path that climbs above the device root is refused instead of being resolved on the host.
  EXPECT_FALSE(engine::ReadCardHeader(temp.device(), u"\\..\\registry.db"));
}

TEST(CardHeader, EncodingRoundTrips) {
  const CardHeader header{4294967295u, 0x80000000u, 1, 0x01020304};
  const auto bytes = engine::EncodeCardHeader(header);
  EXPECT_EQ(engine::DecodeCardHeader(bytes), header);
  // Byte 12 starts the fourth word, so it holds that word's lowest byte, 0x04, and byte 15 its
  // highest, 0x01.
  EXPECT_EQ(std::to_integer<int>(bytes[12]), 0x04);
  EXPECT_EQ(std::to_integer<int>(bytes[15]), 0x01);
}

}  // namespace
