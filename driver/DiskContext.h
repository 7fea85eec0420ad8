// One mounted card: its geometry, its enciphered view of the card file, and what the idle
// thread needs (last activity, time-out, dismount program and folder).
//
// Lifetime: created complete by DSK_Init, shared by the disk list and by requests in flight.
// Close() ends the mount (last flush, unmap) under the lock; a request that takes the lock
// afterwards finds the context closed and is refused, so a handle torn down mid-request is
// never used after its mapping is gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/EncipheredView.h"
#include "driver/StreamInterface.h"
#include "platform/core/Sync.h"

namespace cryptdisk {

// What an instance is made from: the registry values read by DSK_Init.
struct DiskSettings {
  std::u16string activeKeyPath;  // empty when the device manager passed none
  std::u16string folder;         // the dismount program's parameters
  std::optional<std::u16string> dismountProgram;
  std::uint32_t dataSize = 0;
  std::uint32_t sectorSize = 512;
  std::int32_t idleTimeout = 0;  // milliseconds; 0 or less means never
};

class DiskContext {
 public:
  DiskContext(std::uintptr_t handle, DiskSettings settings, EncipheredView view);
  DiskContext(const DiskContext&) = delete;
  DiskContext& operator=(const DiskContext&) = delete;

  std::uintptr_t handle() const { return handle_; }
  const DiskSettings& settings() const { return settings_; }

  // The geometry words as reported: unformatted cleared, pageable set. The stored flags stay.
  DISK_INFO ReportGeometry();
  void StoreGeometry(const DISK_INFO& geometry);

  // A scatter/gather request; `request` holds sr_num_sg entries (the caller has checked the
  // input size). Writes sr_status, counts as activity, and answers the status.
  std::uint32_t TransferScatterGather(SG_REQ& request, bool write);

  // One address per sector number: where that sector's enciphered bytes lie in the mapping,
  // or kNoSectorAddress for a sector outside the card or outside the view.
  std::vector<std::uintptr_t> SectorAddresses(const std::vector<std::uint32_t>& sectors);

  std::uint32_t lastActivity() const { return lastActivity_.load(); }
  void RecordActivity();
  // The idle flush: everything written since the last sync reaches the card file's pages.
  void FlushWritten();
  // A sync request: everything written since the last sync, and the card file, reach the disk.
  // ERROR_SUCCESS, ERROR_WRITE_FAULT when the host failed it, or ERROR_INVALID_HANDLE once
  // closed.
  std::uint32_t Sync();
  DirtyRange dirtyRange();

  // The end of the mount: waits for a request in progress, syncs, unmaps.
  void Close();

 private:
  std::uint32_t TransferLocked(SG_REQ& request, bool write);

  const std::uintptr_t handle_;
  const DiskSettings settings_;
  std::atomic<std::uint32_t> lastActivity_;

  platform::CriticalSection lock_;  // guards everything below
  DISK_INFO geometry_;
  std::optional<EncipheredView> view_;  // empty once closed
};

}  // namespace cryptdisk
