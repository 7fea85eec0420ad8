/*
 * Test helpers that read and rewrite a card file's disk without the driver and check its FAT
 * volume. ReadCardDisk skips the header and deciphers the rest, and WriteCardDisk enciphers a disk
 * and writes it back over the same bytes. FindFatVolume locates the volume through an in-memory
 * disk. FatVolumeIsClean combines them, copying the volume into an image file for fsck.fat.
 */
#include "tests/cardcrash/CardImage.h"

#include <cstdint>
#include <fstream>
#include <system_error>

#include "driver/Cast128.h"
#include "driver/Driver.h"
#include "engine/CardKey.h"
#include "platform/core/Text.h"
#include "platform/files/Device.h"
#include "platform/storage/disk/Mbr.h"
#include "tests/storage/ToolRunner.h"
#include "tests/support/MemoryDisk.h"

namespace cardcrash_test {
namespace {

namespace fs = std::filesystem;
using platform::storage::DiskLayout;

// The card file's header, which belongs to the card manager; the enciphered disk follows it.
constexpr std::size_t kHeaderBytes = 1024;
// Used both to require at least one sector after the header and to turn the volume's sector
// numbers into byte offsets.
constexpr std::uint32_t kSectorSize = 512;

// Derived anew on each call from the no-password card key.
std::string KeyString() { return cryptdisk::KeyStringOf(engine::kNoPasswordKey); }

}  // namespace

fs::path CardFileOf(const platform::Device& device, const std::string& createdOutput) {
  std::string devicePath = createdOutput;
  while (!devicePath.empty() && devicePath.back() == '\n') devicePath.pop_back();
  // A path the device cannot resolve gives an empty path, which later reads then fail on.
  return device.Resolve(platform::Utf8ToUtf16(devicePath)).value_or(fs::path());
}

std::optional<std::vector<std::byte>> ReadCardDisk(const fs::path& cardFile) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(cardFile, error);
  // A size error, or a file shorter than the header plus one sector, gives nothing.
  if (error || size < kHeaderBytes + kSectorSize) return std::nullopt;
  std::vector<std::byte> disk(static_cast<std::size_t>(size) - kHeaderBytes);
  std::ifstream in(cardFile, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(kHeaderBytes));
  in.read(reinterpret_cast<char*>(disk.data()), static_cast<std::streamsize>(disk.size()));
  // A short read sets the stream's fail state, so a truncated file also gives nothing.
  if (!in) return std::nullopt;
  cryptdisk::DecryptBlocks(reinterpret_cast<std::uint8_t*>(disk.data()), disk.size(), KeyString());
  return disk;
}

// The disk is taken by value because it is enciphered in place before writing.
bool WriteCardDisk(const fs::path& cardFile, std::vector<std::byte> disk) {
  cryptdisk::EncryptBlocks(reinterpret_cast<std::uint8_t*>(disk.data()), disk.size(), KeyString());
  // in | out opens the existing file without truncating it, so the header is kept; a missing file
  // fails the stream, and the answer is false.
  std::fstream out(cardFile, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(kHeaderBytes));
  out.write(reinterpret_cast<const char*>(disk.data()), static_cast<std::streamsize>(disk.size()));
  return static_cast<bool>(out.flush());
}

std::optional<VolumeBytes> FindFatVolume(const std::vector<std::byte>& disk, std::string& why) {
  platform::storage::MemoryDisk memory(disk, kSectorSize);
  const auto location = platform::storage::LocateVolume(memory);
  if (!location) {
    why = std::string("the disk cannot be read: ") + platform::storage::Describe(location.error());
    return std::nullopt;
  }
  if (location->layout != DiskLayout::Partitioned && location->layout != DiskLayout::Superfloppy) {
    why = "no FAT volume on the disk (layout " + std::to_string(static_cast<int>(location->layout)) + ")";
    return std::nullopt;
  }
  // Sector numbers become bytes; for example, first sector 63 gives offset 63 * 512 = 32256.
  const VolumeBytes volume{static_cast<std::size_t>(location->firstSector * kSectorSize),
                           static_cast<std::size_t>(location->sectorCount * kSectorSize)};
  // Checked before any bytes of the volume are taken from the disk.
  if (volume.offset + volume.length > disk.size()) {
    why = "the FAT volume reaches past the disk";
    return std::nullopt;
  }
  return volume;
}

::testing::AssertionResult FatVolumeIsClean(const fs::path& cardFile, const fs::path& workFolder) {
  const std::optional<std::vector<std::byte>> disk = ReadCardDisk(cardFile);
  if (!disk) return ::testing::AssertionFailure() << cardFile << " cannot be read";
  std::string why;
  const std::optional<VolumeBytes> volume = FindFatVolume(*disk, why);
  if (!volume) return ::testing::AssertionFailure() << why;
  const fs::path image = workFolder / "volume.img";
  {
    std::ofstream out(image, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(disk->data() + volume->offset), static_cast<std::streamsize>(volume->length));
    if (!out) return ::testing::AssertionFailure() << "cannot write " << image;
  }
  const storage_test::ToolResult check = storage_test::RunTool({"fsck.fat", "-n", image.string()}, workFolder);
  std::error_code ignored;
  fs::remove(image, ignored);  // as large as the card: not left for the device's clean-up alone
  // With -n a set dirty flag is only reported, so it is looked for in the words.
  if (check.exitCode != 0 || check.output.find("Dirty bit") != std::string::npos) {
    return ::testing::AssertionFailure() << "fsck.fat -n exit " << check.exitCode << ":\n"
                                         << check.output << check.errors;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace cardcrash_test
