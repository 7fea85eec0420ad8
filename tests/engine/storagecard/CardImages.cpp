/*
 * Builds FAT test images, either by running mkfs.fat through the scratch helper or by formatting a
 * new image file with the platform formatter, and then edits them with mtools commands whose
 * nonzero exit fails the test without stopping it. A separate group of free functions parses the
 * boot sector of an image's raw bytes into a Layout. RawFatEntry, FatCopy, Chain and IsEndMark
 * take that Layout to read FAT entries, so tests can inspect what another writer left on disk.
 * ReadLayout must run first, because the other functions depend on its fields.
 */
#include "tests/engine/storagecard/CardImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/core/Text.h"
#include "platform/storage/fat/Formatter.h"

namespace storagecard_test {
namespace {

// Little-endian read of width bytes, one to four, starting at offset at; bytes 0x00 0x02 at offset
// 11 with width 2 give 512. The caller keeps at + width inside bytes, since nothing here checks
// it.
std::uint32_t Le(const std::vector<std::byte>& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) {
    value |= std::to_integer<std::uint32_t>(bytes[at + static_cast<std::size_t>(i)]) << (8 * i);
  }
  return value;
}

// Records a failure without aborting when the tool exits nonzero, printing the command line, then
// the tool's output and errors.
void ExpectToolRan(const storage_test::ToolResult& result, const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) line += argument + " ";
  EXPECT_EQ(result.exitCode, 0) << line << "\n" << result.output << result.errors;
}

}  // namespace

CardImage::CardImage(const storage_test::Scratch& scratch, const ImagePlan& plan)
    : scratch_(scratch), path_(scratch.Path(plan.name + ".img")) {
  Make(plan);
}

void CardImage::Make(const ImagePlan& plan) {
  // mkfs.fat takes sectors per cluster, so clusterBytes is divided by an assumed 512-byte sector:
  // 4096 bytes becomes "-s 8".
  if (plan.maker == Maker::Mkfs) {
    std::vector<std::string> extra = plan.extra;
    if (plan.clusterBytes != 0) {
      extra.insert(extra.end(), {"-s", std::to_string(plan.clusterBytes / 512)});
    }
    scratch_.MakePeerImage(plan.name + ".img", plan.fatBits, plan.kib, extra);
    return;
  }
  // Any earlier image at this path is removed before a new one of kib * 1024 bytes is created; the
  // 64-bit widening keeps that product from overflowing.
  std::filesystem::remove(path_);
  const std::shared_ptr<platform::storage::BlockDevice> disk =
      storage_test::CreateImage(path_, std::uint64_t{plan.kib} * 1024);
  // An ASSERT here returns from Make only, so the constructor still completes with no usable
  // image.
  ASSERT_NE(disk, nullptr);
  platform::storage::fat::FormatOptions options;
  // Any fatBits other than 12 or 16 selects FAT32.
  options.type = plan.fatBits == 12   ? platform::storage::fat::FatType::Fat12
                 : plan.fatBits == 16 ? platform::storage::fat::FatType::Fat16
                                      : platform::storage::fat::FatType::Fat32;
  if (plan.clusterBytes != 0) options.bytesPerCluster = plan.clusterBytes;
  // A fixed volume id gives every formatter-made image the same serial.
  options.volumeId = 0x1234ABCD;
  const auto label = std::find(plan.extra.begin(), plan.extra.end(), "-n");
  if (label != plan.extra.end() && label + 1 != plan.extra.end()) options.label = platform::Utf8ToUtf16(*(label + 1));
  ASSERT_TRUE(storage_test::IsOk(platform::storage::fat::FormatVolume(*disk, options))) << plan.name;
}

// Reads the whole file into memory; a file that cannot be opened yields an empty vector.
std::vector<std::byte> CardImage::Bytes() const {
  std::ifstream in(path_, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto bytes = std::as_bytes(std::span(text));
  return {bytes.begin(), bytes.end()};
}

void CardImage::MakeFolder(const std::string& path) const {
  const std::vector<std::string> arguments{"mmd", "-i", path_.string(), "::/" + path};
  ExpectToolRan(scratch_.Run(arguments), arguments);
}

// The content goes through a temporary put.bin beside the image, and -o makes mcopy overwrite a
// file of that name on the volume without asking.
void CardImage::PutFile(const std::string& path, const std::vector<std::byte>& bytes) const {
  const std::filesystem::path source = path_.parent_path() / "put.bin";
  storage_test::SaveImage(bytes, source);
  const std::vector<std::string> arguments{"mcopy", "-o", "-i", path_.string(), source.string(), "::/" + path};
  ExpectToolRan(scratch_.Run(arguments), arguments);
  std::filesystem::remove(source);
}

void CardImage::DeleteFile(const std::string& path) const {
  const std::vector<std::string> arguments{"mdel", "-i", path_.string(), "::/" + path};
  ExpectToolRan(scratch_.Run(arguments), arguments);
}

// Each call makes both folders again, so a second call on one image runs mmd on folders that
// already exist.
void CardImage::PutCardFile(const std::string& name) const {
  MakeFolder("Velnor");
  MakeFolder("Velnor/Data");
  PutFile("Velnor/Data/" + name, std::vector<std::byte>(512, std::byte{0x01}));
}

// Boot sector offsets: 11 bytes per sector, 13 sectors per cluster, 14 reserved sectors, 16 FAT
// count, 17 root entries, 19 or else 32 total sectors, 22 the 16-bit FAT size, whose zero marks
// FAT32 with the 32-bit size at 36.
Layout ReadLayout(const std::vector<std::byte>& image) {
  Layout layout;
  layout.bytesPerSector = Le(image, 11, 2);
  layout.sectorsPerCluster = Le(image, 13, 1);
  layout.reserved = Le(image, 14, 2);
  layout.fats = Le(image, 16, 1);
  const std::uint32_t rootEntries = Le(image, 17, 2);
  const bool fat32 = Le(image, 22, 2) == 0;
  layout.sectorsPerFat = fat32 ? Le(image, 36, 4) : Le(image, 22, 2);
  const std::uint32_t total = Le(image, 19, 2) != 0 ? Le(image, 19, 2) : Le(image, 32, 4);
  // Root directory sectors are rounded up: 512 entries of 32 bytes on 512-byte sectors give 32.
  // FAT32 stores no root entries here, so it gets 0.
  layout.rootSectors = (rootEntries * 32 + layout.bytesPerSector - 1) / layout.bytesPerSector;
  layout.firstDataSector = layout.reserved + layout.fats * layout.sectorsPerFat + layout.rootSectors;
  // The data region begins at cluster number 2, so valid cluster numbers run from 2 to clusters +
  // 1, which is the range Chain accepts.
  layout.clusters = (total - layout.firstDataSector) / layout.sectorsPerCluster;
  // The FAT type follows the cluster count rather than the formatter's request: under 4085
  // clusters reads as FAT12.
  layout.fatBits = fat32 ? 32 : (layout.clusters < 4085 ? 12 : 16);
  return layout;
}

std::uint32_t RawFatEntry(const std::vector<std::byte>& image, const Layout& layout, std::uint32_t copy,
                          std::uint32_t cluster) {
  // Copy n of the FAT starts after the reserved sectors and n earlier copies; copy must be below
  // fats.
  const std::size_t fat = (std::size_t{layout.reserved} + std::size_t{copy} * layout.sectorsPerFat) *
                          layout.bytesPerSector;
  switch (layout.fatBits) {
    case 12: {
      // FAT12 entries take 1.5 bytes each, so cluster 3 starts at byte 4. An odd cluster keeps the
      // upper 12 bits of the two bytes read, and an even one keeps the lower 12.
      const std::uint32_t word = Le(image, fat + cluster + cluster / 2, 2);
      return (cluster & 1) != 0 ? word >> 4 : word & 0xFFF;
    }
    case 16:
      return Le(image, fat + std::size_t{cluster} * 2, 2);
    default:
      // FAT32 reads all 4 bytes, keeping the top 4 reserved bits that callers mask off themselves.
      return Le(image, fat + std::size_t{cluster} * 4, 4);
  }
}

std::vector<std::byte> FatCopy(const std::vector<std::byte>& image, const Layout& layout, std::uint32_t copy) {
  const std::size_t bytes = std::size_t{layout.sectorsPerFat} * layout.bytesPerSector;
  const std::size_t start = (std::size_t{layout.reserved} + std::size_t{copy} * layout.sectorsPerFat) *
                            layout.bytesPerSector;
  return {image.begin() + static_cast<std::ptrdiff_t>(start),
          image.begin() + static_cast<std::ptrdiff_t>(start + bytes)};
}

bool IsEndMark(const Layout& layout, std::uint32_t value) {
  switch (layout.fatBits) {
    case 12:
      // FAT32 end marks are compared after dropping the top 4 bits, so 0xFFFFFFFF and 0x0FFFFFFF
      // both end a chain.
      return value >= 0xFF8;
    case 16:
      return value >= 0xFFF8;
    default:
      return (value & 0x0FFFFFFF) >= 0x0FFFFFF8;
  }
}

std::vector<std::uint32_t> Chain(const std::vector<std::byte>& image, const Layout& layout, std::uint32_t first) {
  std::vector<std::uint32_t> chain;
  std::uint32_t cluster = first;
  // The walk stops on a cluster outside 2..clusters+1, such as a free 0 entry. The length bound of
  // clusters + 1 also ends a chain that loops back on itself.
  while (cluster >= 2 && cluster <= layout.clusters + 1 && chain.size() <= layout.clusters) {
    chain.push_back(cluster);
    // Only FAT copy 0 is followed; the mask changes nothing for FAT12 or FAT16 values.
    const std::uint32_t next = RawFatEntry(image, layout, 0, cluster) & 0x0FFFFFFF;
    if (IsEndMark(layout, next)) break;
    cluster = next;
  }
  return chain;
}

}  // namespace storagecard_test
