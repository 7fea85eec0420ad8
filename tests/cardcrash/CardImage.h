// Looks at a dismounted card file from outside, as an independent reader would: deciphers its
// data area (every 8-byte block by itself, CAST-128 under the key string the driver derives),
// finds the FAT volume in it and has fsck.fat check that volume without changing it. For cards
// without a password.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace platform {
class Device;
}

namespace cardcrash_test {

// The host path of the card file that `velnorctl create` printed as a device path.
std::filesystem::path CardFileOf(const platform::Device& device, const std::string& createdOutput);

// The card's disk as the driver serves it; nothing when the card file cannot be read.
std::optional<std::vector<std::byte>> ReadCardDisk(const std::filesystem::path& cardFile);
// Enciphers the disk and writes it over the card file's data area; false when that failed.
bool WriteCardDisk(const std::filesystem::path& cardFile, std::vector<std::byte> disk);

// Where the disk's FAT volume lies, in bytes.
struct VolumeBytes {
  std::size_t offset = 0;
  std::size_t length = 0;
};
// The volume's place, or why there is none.
std::optional<VolumeBytes> FindFatVolume(const std::vector<std::byte>& disk, std::string& why);

// Success when the card file holds a FAT volume that `fsck.fat -n` finds clean, dirty flag
// included; otherwise what was found. `workFolder` receives the volume's image and the tool's
// output; the image is removed once checked.
::testing::AssertionResult FatVolumeIsClean(const std::filesystem::path& cardFile,
                                            const std::filesystem::path& workFolder);

}  // namespace cardcrash_test
