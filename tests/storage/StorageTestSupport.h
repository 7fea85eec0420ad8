// Shared pieces of the storage tests: scratch folders for images, the peer tools, byte helpers
// and readable failures for storage results.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/StorageResult.h"
#include "platform/storage/device/BlockDevice.h"
#include "platform/storage/disk/Mbr.h"
#include "platform/storage/fat/FatVolume.h"
#include "tests/storage/ToolRunner.h"
#include "tests/support/TempDevice.h"

namespace platform::storage {
inline void PrintTo(StorageError error, std::ostream* out) { *out << Describe(error); }
}  // namespace platform::storage

namespace storage_test {

using platform::storage::BlockDevice;
using platform::storage::Result;
using platform::storage::Status;
using platform::storage::StorageError;

template <typename T>
::testing::AssertionResult IsOk(const Result<T>& result) {
  if (result.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << Describe(result.error());
}

template <typename T>
StorageError ErrorOf(const Result<T>& result) {
  return result.ok() ? StorageError{0xFF} : result.error();
}

// A temporary folder for images and tool output, removed when the test ends.
class Scratch {
 public:
  std::filesystem::path Path(std::string_view name) const { return temp_.device().stores() / std::string(name); }
  ToolResult Run(const std::vector<std::string>& arguments) const { return RunTool(arguments, temp_.folder()); }

  // mkfs.fat of the given FAT type (12, 16, 32) and size; `extra` options come before the image.
  std::filesystem::path MakePeerImage(std::string_view name, int fatBits, std::uint32_t kib,
                                      const std::vector<std::string>& extra = {}) const;
  // fsck.fat -n: exit code 0 means clean.
  ToolResult Check(const std::filesystem::path& image) const;
  // The file's bytes as mtools reads them (mcopy to standard output).
  ToolResult MtoolsRead(const std::filesystem::path& image, std::string_view path) const;
  ToolResult MtoolsList(const std::filesystem::path& image, std::string_view path) const;

 private:
  mutable testing_support::TempDevice temp_;
};

std::shared_ptr<BlockDevice> OpenImage(const std::filesystem::path& image);
std::shared_ptr<BlockDevice> CreateImage(const std::filesystem::path& image, std::uint64_t bytes);
void SaveImage(const std::vector<std::byte>& bytes, const std::filesystem::path& image);

// Takes the dirty marks of a mounted volume off a copy of its bytes, as a clean unmount would:
// bit 0 of the boot sector's state byte, and FAT[1]'s clean bit on FAT16 and FAT32 in every FAT
// copy. Written from the on-disk layout alone, not from the volume's code.
void MarkImageClean(std::vector<std::byte>& image);
// Whether a volume's bytes carry either dirty mark.
bool ImageMarkedDirty(const std::vector<std::byte>& image);

// Partitions the whole disk and formats its one partition, as the storage manager does for a
// new disk; where the partition lies.
Result<platform::storage::VolumeLocation> PartitionAndFormat(const std::shared_ptr<BlockDevice>& disk);

std::vector<std::byte> Bytes(std::string_view text);
std::string Text(std::span<const std::byte> bytes);
std::vector<std::byte> RandomBytes(std::mt19937& random, std::size_t count);

// Reads a whole file through the volume.
Result<std::vector<std::byte>> ReadWhole(platform::storage::fat::FatVolume& volume, std::u16string_view path);
// Creates (or replaces the contents of) a file through the volume.
Status WriteWhole(platform::storage::fat::FatVolume& volume, std::u16string_view path, std::span<const std::byte> data);

}  // namespace storage_test
