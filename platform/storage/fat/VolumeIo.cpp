/*
 * Turns volume-sector requests into device-sector requests after checking that they lie inside the
 * volume, and records any failed write or flush in writeFailed_.
 */
#include "platform/storage/fat/VolumeIo.h"

namespace platform::storage::fat {

VolumeIo::VolumeIo(std::shared_ptr<BlockDevice> device, const FatGeometry& geometry)
    : device_(std::move(device)),
      geometry_(geometry),
      deviceSectorsPerSector_(geometry.bytesPerSector / device_->sectorSize()) {}

Status VolumeIo::Check(std::uint32_t sector, std::uint32_t count, std::size_t bytes) const {
  if (bytes != static_cast<std::uint64_t>(count) * geometry_.bytesPerSector) return StorageError::InvalidArgument;
  // sector is tested first, so the subtraction cannot wrap. With 1000 sectors, sector 998 with a
  // count of 3 is refused.
  if (sector > geometry_.totalSectors || count > geometry_.totalSectors - sector) return StorageError::OutOfRange;
  return {};
}

Status VolumeIo::Read(std::uint32_t sector, std::uint32_t count, std::span<std::byte> buffer) {
  if (Status checked = Check(sector, count, buffer.size()); !checked) return checked;
  return device_->Read(static_cast<std::uint64_t>(sector) * deviceSectorsPerSector_, count * deviceSectorsPerSector_,
                       buffer);
}

Status VolumeIo::Write(std::uint32_t sector, std::uint32_t count, std::span<const std::byte> data) {
  Status written = Check(sector, count, data.size());
  if (written) {
    written = device_->Write(static_cast<std::uint64_t>(sector) * deviceSectorsPerSector_,
                             count * deviceSectorsPerSector_, data);
  }
  // A request refused by Check sets the flag as well.
  if (!written) writeFailed_ = true;
  return written;
}

Status VolumeIo::WriteBack(std::uint32_t sector, std::span<const std::byte> data) {
  const std::uint32_t activeFat = geometry_.FatSector(geometry_.activeFat);
  const bool inActiveFat = sector >= activeFat && sector - activeFat < geometry_.sectorsPerFat;
  if (!inActiveFat || !geometry_.mirrorFats) return Write(sector, 1, data);
  // Writes every copy, the active one included, at the same offset into each.
  for (std::uint32_t copy = 0; copy < geometry_.fatCount; ++copy) {
    if (Status written = Write(geometry_.FatSector(copy) + (sector - activeFat), 1, data); !written) return written;
  }
  return {};
}

Status VolumeIo::Sync() {
  Status synced = device_->Flush();
  if (!synced) writeFailed_ = true;
  return synced;
}

}  // namespace platform::storage::fat
