/*
 * Helpers shared by the storage tests: they run the peer tools in a scratch folder, open or create
 * image-file devices, read and edit a FAT image's dirty marks from its boot sector alone, convert
 * between text and bytes, and read or write whole files through a volume. FindDirtyMarks turns the
 * boot sector's fields into byte offsets, and both MarkImageClean and ImageMarkedDirty use it, so
 * the two agree on where the marks are. PartitionAndFormat runs PartitionWholeDisk, then a
 * PartitionView over the new partition, then FormatVolume, with the partition's first sector given
 * as the hidden sectors.
 */
#include "tests/storage/StorageTestSupport.h"

#include <fstream>

#include "platform/storage/device/ImageFileDevice.h"
#include "platform/storage/device/PartitionView.h"
#include "platform/storage/fat/Formatter.h"

namespace storage_test {

using platform::storage::ImageFileDevice;

// The old image is removed first, so the -C option makes a fresh file. The size is passed last, in
// KiB. A failure is only recorded, and the path is returned anyway.
std::filesystem::path Scratch::MakePeerImage(std::string_view name, int fatBits, std::uint32_t kib,
                                             const std::vector<std::string>& extra) const {
  const std::filesystem::path image = Path(name);
  std::filesystem::remove(image);
  std::vector<std::string> arguments = {"mkfs.fat", "-C", "-F", std::to_string(fatBits)};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  arguments.push_back(image.string());
  arguments.push_back(std::to_string(kib));
  const ToolResult made = Run(arguments);
  EXPECT_EQ(made.exitCode, 0) << made.errors;
  return image;
}

// The -n option checks without repairing, so the image is never changed.
ToolResult Scratch::Check(const std::filesystem::path& image) const { return Run({"fsck.fat", "-n", image.string()}); }

ToolResult Scratch::MtoolsRead(const std::filesystem::path& image, std::string_view path) const {
  return Run({"mcopy", "-n", "-i", image.string(), "::" + std::string(path), "-"});
}

ToolResult Scratch::MtoolsList(const std::filesystem::path& image, std::string_view path) const {
  return Run({"mdir", "-a", "-i", image.string(), "::" + std::string(path)});
}

// On failure the error is recorded and nullptr is returned, so the caller's own assertion stops
// the test.
std::shared_ptr<BlockDevice> OpenImage(const std::filesystem::path& image) {
  auto device = ImageFileDevice::Open(image, ImageFileDevice::Access::ReadWrite);
  EXPECT_TRUE(IsOk(device)) << image;
  return device ? std::shared_ptr<BlockDevice>(std::move(*device)) : nullptr;
}

std::shared_ptr<BlockDevice> CreateImage(const std::filesystem::path& image, std::uint64_t bytes) {
  auto device = ImageFileDevice::Create(image, bytes);
  EXPECT_TRUE(IsOk(device)) << image;
  return device ? std::shared_ptr<BlockDevice>(std::move(*device)) : nullptr;
}

void SaveImage(const std::vector<std::byte>& bytes, const std::filesystem::path& image) {
  std::ofstream out(image, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

namespace {

// Reads up to four bytes as little-endian; for example, bytes 0x00 0x02 give 512.
std::uint32_t LoadLe(const std::vector<std::byte>& image, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= std::to_integer<std::uint32_t>(image[at + static_cast<std::size_t>(i)]) << (8 * i);
  return value;
}

// Where a volume keeps its dirty marks, read from its boot sector.
struct DirtyMarks {
  // Zero can mean none because the state byte, when found, is always at offset 37 or 65.
  std::size_t stateByte = 0;           // 0: none
  std::vector<std::size_t> fatEntry1;  // FAT[1] in each copy; empty on FAT12
  int entryBytes = 0;
  std::uint32_t cleanBit = 0;
};

DirtyMarks FindDirtyMarks(const std::vector<std::byte>& image) {
  DirtyMarks marks;
  const std::uint32_t bytesPerSector = LoadLe(image, 11, 2);
  const std::uint32_t sectorsPerCluster = LoadLe(image, 13, 1);
  const std::uint32_t reserved = LoadLe(image, 14, 2);
  const std::uint32_t fats = LoadLe(image, 16, 1);
  const std::uint32_t rootEntries = LoadLe(image, 17, 2);
  const std::uint32_t total = LoadLe(image, 19, 2) != 0 ? LoadLe(image, 19, 2) : LoadLe(image, 32, 4);
  // Only FAT32 leaves the 16-bit sectors-per-FAT field zero and keeps the count at offset 36
  // instead.
  const bool fat32 = LoadLe(image, 22, 2) == 0;
  const std::uint32_t sectorsPerFat = fat32 ? LoadLe(image, 36, 4) : LoadLe(image, 22, 2);
  const std::size_t record = fat32 ? 64 : 36;
  // The 0x29 signature two bytes into the extended record shows that the record is there; the
  // state byte sits just before it.
  if (LoadLe(image, record + 2, 1) == 0x29) marks.stateByte = record + 1;
  // Root directory sectors, rounded up; for example, 512 entries × 32 bytes / 512 gives 32 sectors
  // (FAT32 has 0).
  const std::uint32_t rootSectors = (rootEntries * 32 + bytesPerSector - 1) / bytesPerSector;
  const std::uint32_t clusters = (total - reserved - fats * sectorsPerFat - rootSectors) / sectorsPerCluster;
  // A volume with at most 4084 data clusters is FAT12, which keeps only the state byte.
  if (!fat32 && clusters <= 4084) return marks;  // FAT12 keeps no mark in FAT[1]
  marks.entryBytes = fat32 ? 4 : 2;
  marks.cleanBit = fat32 ? 0x08000000 : 0x8000;
  for (std::uint32_t copy = 0; copy < fats; ++copy) {
    // FAT[1] is one entry in, so it is at byte 2 on FAT16 and byte 4 on FAT32 in each copy; for
    // example, reserved 1 and 20 sectors per FAT put copy 1's entry at (1 + 20) × 512 + 2 = 10754.
    marks.fatEntry1.push_back((reserved + copy * static_cast<std::size_t>(sectorsPerFat)) * bytesPerSector +
                              static_cast<std::size_t>(marks.entryBytes));
  }
  return marks;
}

}  // namespace

void MarkImageClean(std::vector<std::byte>& image) {
  const DirtyMarks marks = FindDirtyMarks(image);
  if (marks.stateByte != 0) image[marks.stateByte] &= std::byte{0xFE};
  for (std::size_t at : marks.fatEntry1) {
    // Sets the clean bit and keeps the other bits; for example, a FAT16 value of 0x7FFF becomes
    // 0xFFFF.
    const std::uint32_t value = LoadLe(image, at, marks.entryBytes) | marks.cleanBit;
    for (int i = 0; i < marks.entryBytes; ++i) image[at + static_cast<std::size_t>(i)] = static_cast<std::byte>(value >> (8 * i));
  }
}

bool ImageMarkedDirty(const std::vector<std::byte>& image) {
  const DirtyMarks marks = FindDirtyMarks(image);
  // A set bit 0 in the state byte, or any FAT copy with its clean bit clear, counts as dirty.
  if (marks.stateByte != 0 && (image[marks.stateByte] & std::byte{1}) != std::byte{0}) return true;
  for (std::size_t at : marks.fatEntry1) {
    if ((LoadLe(image, at, marks.entryBytes) & marks.cleanBit) == 0) return true;
  }
  return false;
}

std::vector<std::byte> Bytes(std::string_view text) {
  const auto bytes = std::as_bytes(std::span(text));
  return {bytes.begin(), bytes.end()};
}

std::string Text(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::vector<std::byte> RandomBytes(std::mt19937& random, std::size_t count) {
  std::vector<std::byte> bytes(count);
  // Keeps the low byte of each draw, so the same seed always gives the same bytes.
  for (std::byte& b : bytes) b = static_cast<std::byte>(random() & 0xFF);
  return bytes;
}

Result<std::vector<std::byte>> ReadWhole(platform::storage::fat::FatVolume& volume, std::u16string_view path) {
  auto file = volume.Open(path);
  if (!file) return file.error();
  auto info = file->Stat();
  if (!info) return info.error();
  // The buffer is sized from Stat, then cut down to the count that Read answers.
  std::vector<std::byte> bytes(info->size);
  auto read = file->Read(0, bytes);
  if (!read) return read.error();
  bytes.resize(*read);
  return bytes;
}

Status WriteWhole(platform::storage::fat::FatVolume& volume, std::u16string_view path, std::span<const std::byte> data) {
  auto file = volume.Create(path, false);
  if (!file) return file.error();
  // Truncating first keeps an older, longer file's tail from outliving shorter data.
  if (Status truncated = file->Truncate(0); !truncated) return truncated;
  Result<std::size_t> written = file->Write(0, data);
  if (!written) return written.error();
  // A write that takes only part of the data counts as NoSpace. The result of Close is returned,
  // so a failing close fails the call.
  if (*written != data.size()) return StorageError::NoSpace;
  return file->Close();
}

Result<platform::storage::VolumeLocation> PartitionAndFormat(const std::shared_ptr<BlockDevice>& disk) {
  using namespace platform::storage;
  Result<VolumeLocation> made = PartitionWholeDisk(*disk);
  if (!made) return made.error();
  Result<std::unique_ptr<PartitionView>> view = PartitionView::Create(disk, made->firstSector, made->sectorCount);
  if (!view) return view.error();
  fat::FormatOptions options;
  // The hidden-sectors field matches the MBR entry's first sector, which the entry also stores as
  // 32 bits.
  options.hiddenSectors = static_cast<std::uint32_t>(made->firstSector);
  if (Status formatted = fat::FormatVolume(**view, options); !formatted) return formatted.error();
  return made;
}

}  // namespace storage_test
