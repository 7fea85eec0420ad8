// A disk image in a host file, read and written with pread/pwrite. A trailing part of the file
// shorter than one sector is not part of the device.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/core/UniqueFd.h"
#include "platform/storage/device/BlockDevice.h"

namespace platform::storage {

class ImageFileDevice final : public BlockDevice {
 public:
  enum class Access { ReadOnly, ReadWrite };

  // Opens an existing image; links are not followed.
  static Result<std::unique_ptr<ImageFileDevice>> Open(const std::filesystem::path& path, Access access,
                                                       std::uint32_t sectorSize = 512);
  // Creates a new image of `bytes` (a whole number of sectors) as a sparse file, readable and
  // writable by its owner only; refuses an existing file.
  static Result<std::unique_ptr<ImageFileDevice>> Create(const std::filesystem::path& path, std::uint64_t bytes,
                                                         std::uint32_t sectorSize = 512);
  ~ImageFileDevice() override;

  std::uint32_t sectorSize() const override { return sectorSize_; }
  std::uint64_t sectorCount() const override { return sectorCount_; }
  Status Flush() override;

 protected:
  Status ReadSectors(std::uint64_t lba, std::uint32_t count, std::span<std::byte> buffer) override;
  Status WriteSectors(std::uint64_t lba, std::uint32_t count, std::span<const std::byte> data) override;

 private:
  ImageFileDevice(UniqueFd fd, std::uint32_t sectorSize, std::uint64_t sectorCount, bool readOnly)
      : fd_(std::move(fd)), sectorSize_(sectorSize), sectorCount_(sectorCount), readOnly_(readOnly) {}

  // Fixed after construction.
  const UniqueFd fd_;
  const std::uint32_t sectorSize_;
  const std::uint64_t sectorCount_;
  const bool readOnly_;
};

}  // namespace platform::storage
