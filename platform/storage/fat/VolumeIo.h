// Sector transfers in the volume's own sector size (the boot sector's bytes per sector, a
// whole multiple of the device's), kept inside the volume: any request reaching past the
// volume's last sector is refused here, the one door to the device, so nothing the volume's
// structures say can make it write outside itself.
#pragma once

#include <memory>

#include "platform/storage/device/BlockDevice.h"
#include "platform/storage/fat/BootSector.h"

namespace platform::storage::fat {

class VolumeIo {
 public:
  // The geometry's sector size must be a multiple of the device's (checked at mount).
  VolumeIo(std::shared_ptr<BlockDevice> device, const FatGeometry& geometry);

  std::uint32_t sectorSize() const { return geometry_.bytesPerSector; }

  Status Read(std::uint32_t sector, std::uint32_t count, std::span<std::byte> buffer);
  Status Write(std::uint32_t sector, std::uint32_t count, std::span<const std::byte> data);
  // Writes one cached metadata sector back: a sector of the active FAT goes to every FAT copy
  // kept in step with it, any other sector to its place.
  Status WriteBack(std::uint32_t sector, std::span<const std::byte> data);
  Status Sync();
  // A write or sync has failed since the volume was mounted: what the device holds may not be
  // what the volume meant it to hold.
  bool writeFailed() const { return writeFailed_; }

 private:
  Status Check(std::uint32_t sector, std::uint32_t count, std::size_t bytes) const;

  // Fixed after construction.
  const std::shared_ptr<BlockDevice> device_;
  const FatGeometry geometry_;
  const std::uint32_t deviceSectorsPerSector_;
  bool writeFailed_ = false;  // guarded, as every call here, by the owning volume's lock
};

}  // namespace platform::storage::fat
