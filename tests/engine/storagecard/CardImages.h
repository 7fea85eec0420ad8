// Storage card images for the tests, made by mkfs.fat or by our own formatter, filled and read
// with mtools and checked with fsck.fat; and a reading of their FAT straight from the bytes, by
// the on-disk layout alone, to judge what the card engine's editor wrote.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/storage/device/BlockDevice.h"
#include "tests/storage/StorageTestSupport.h"

namespace storagecard_test {

enum class Maker { Mkfs, Formatter };

struct ImagePlan {
  std::string name;                   // the image's file name, also the case's name
  Maker maker = Maker::Mkfs;
  int fatBits = 16;
  std::uint32_t kib = 0;
  std::uint32_t clusterBytes = 0;     // 0: the maker's choice
  std::vector<std::string> extra;     // more mkfs.fat options; our formatter takes "-n" (label) alone
};

class CardImage {
 public:
  CardImage(const storage_test::Scratch& scratch, const ImagePlan& plan);

  const std::filesystem::path& path() const { return path_; }
  std::shared_ptr<platform::storage::BlockDevice> Open() const { return storage_test::OpenImage(path_); }
  std::vector<std::byte> Bytes() const;

  // mtools on the image; paths are the volume's, with forward slashes ("Velnor/Data").
  void MakeFolder(const std::string& path) const;
  void PutFile(const std::string& path, const std::vector<std::byte>& bytes) const;
  void DeleteFile(const std::string& path) const;
  storage_test::ToolResult Read(const std::string& path) const { return scratch_.MtoolsRead(path_, path); }
  storage_test::ToolResult List(const std::string& path) const { return scratch_.MtoolsList(path_, path); }
  // fsck.fat -n: clean when the exit code is 0.
  storage_test::ToolResult Check() const { return scratch_.Check(path_); }
  // The card file "Velnor/Data/<name>" of 512 bytes, made by mtools as a file system would.
  void PutCardFile(const std::string& name) const;

 private:
  void Make(const ImagePlan& plan);

  const storage_test::Scratch& scratch_;
  std::filesystem::path path_;
};

// The FAT volume of an image's bytes, read by the layout alone.
struct Layout {
  std::uint32_t bytesPerSector = 0;
  std::uint32_t sectorsPerCluster = 0;
  std::uint32_t reserved = 0;
  std::uint32_t fats = 0;
  std::uint32_t sectorsPerFat = 0;
  std::uint32_t rootSectors = 0;
  std::uint32_t firstDataSector = 0;
  std::uint32_t clusters = 0;
  int fatBits = 0;
  std::uint32_t bytesPerCluster() const { return bytesPerSector * sectorsPerCluster; }
};
Layout ReadLayout(const std::vector<std::byte>& image);

// The entry as stored (FAT32 with its top 4 bits), in one FAT copy.
std::uint32_t RawFatEntry(const std::vector<std::byte>& image, const Layout& layout, std::uint32_t copy,
                          std::uint32_t cluster);
// The bytes of one FAT copy.
std::vector<std::byte> FatCopy(const std::vector<std::byte>& image, const Layout& layout, std::uint32_t copy);
// The clusters of the chain from `first`, following the first FAT copy to its end mark.
std::vector<std::uint32_t> Chain(const std::vector<std::byte>& image, const Layout& layout, std::uint32_t first);
bool IsEndMark(const Layout& layout, std::uint32_t value);

}  // namespace storagecard_test
