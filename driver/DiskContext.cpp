#include "driver/DiskContext.h"

#include <cstring>
#include <mutex>

#include "platform/core/Clock.h"
#include "platform/core/Debug.h"
#include "platform/core/Format.h"
#include "platform/core/Win32Errors.h"
#include "platform/process/CallerAccess.h"

namespace cryptdisk {
namespace {

constexpr std::uint32_t kStartFlags = DISK_INFO_FLAG_CHS_UNCERTAIN | DISK_INFO_FLAG_UNFORMATTED;

DISK_INFO StartGeometry(const DiskSettings& settings) {
  const std::uint32_t totalSectors = settings.dataSize / settings.sectorSize;
  return {totalSectors, settings.sectorSize, 0, 0, totalSectors >> 5, kStartFlags};
}

// The entries follow the header; the caller sized the record for all of them.
SG_BUF EntryOf(const SG_REQ& request, std::uint32_t index) {
  SG_BUF entry;
  const auto* first = reinterpret_cast<const std::byte*>(&request) + offsetof(SG_REQ, sr_sglist);
  std::memcpy(&entry, first + sizeof(SG_BUF) * index, sizeof entry);
  return entry;
}

}  // namespace

DiskContext::DiskContext(std::uintptr_t handle, DiskSettings settings, EncipheredView view)
    : handle_(handle),
      settings_(std::move(settings)),
      lastActivity_(platform::GetTickCount()),
      geometry_(StartGeometry(settings_)),
      view_(std::move(view)) {}

DISK_INFO DiskContext::ReportGeometry() {
  std::lock_guard lock(lock_);
  DISK_INFO report = geometry_;
  report.di_flags = (report.di_flags & ~DISK_INFO_FLAG_UNFORMATTED) | DISK_INFO_FLAG_PAGEABLE;
  return report;
}

void DiskContext::StoreGeometry(const DISK_INFO& geometry) {
  std::lock_guard lock(lock_);
  geometry_ = geometry;
}

std::uint32_t DiskContext::TransferScatterGather(SG_REQ& request, bool write) {
  request.sr_status = platform::ERROR_IO_PENDING;
  std::uint32_t status;
  {
    std::lock_guard lock(lock_);
    status = view_ ? TransferLocked(request, write) : platform::ERROR_INVALID_HANDLE;
  }
  request.sr_status = status;
  RecordActivity();
  return status;
}

// The checks run under the lock so that the geometry they test is the one the transfer uses.
// Every buffer is checked before the first byte moves: a request that would reach past the
// view, or that names a null buffer with a length, is refused whole.
std::uint32_t DiskContext::TransferLocked(SG_REQ& request, bool write) {
  const std::uint32_t buffers = request.sr_num_sg;
  if (buffers > MAX_SG_BUF) return platform::ERROR_INVALID_PARAMETER;
  const std::uint32_t lastSector = request.sr_start + request.sr_num_sec - 1;
  if (lastSector >= geometry_.di_total_sectors) return platform::ERROR_SECTOR_NOT_FOUND;

  std::uint64_t streamLength = 0;
  for (std::uint32_t i = 0; i < buffers; ++i) {
    const SG_BUF entry = EntryOf(request, i);
    if (entry.sb_buf == nullptr && entry.sb_len != 0) return platform::ERROR_INVALID_PARAMETER;
    streamLength += entry.sb_len;
  }
  const std::uint64_t start = std::uint64_t{request.sr_start} * geometry_.di_bytes_per_sect;
  if (streamLength > 0 && !view_->CoversBlocks(start, streamLength)) return platform::ERROR_SECTOR_NOT_FOUND;

  std::size_t position = static_cast<std::size_t>(start);
  for (std::uint32_t i = 0; i < buffers; ++i) {
    const SG_BUF entry = EntryOf(request, i);
    if (entry.sb_buf == nullptr) continue;  // and so of length 0
    auto* buffer =
        static_cast<std::uint8_t*>(platform::ThisCallerAccess().MapCallerPointer(entry.sb_buf, entry.sb_len));
    // Buffers handled before a refused one stay transferred.
    if (buffer == nullptr) return platform::ERROR_ACCESS_DENIED;
    if (write) {
      view_->Write(position, buffer, entry.sb_len);
    } else {
      view_->Read(position, buffer, entry.sb_len);
    }
    position += entry.sb_len;
  }
  return platform::ERROR_SUCCESS;
}

std::vector<std::uintptr_t> DiskContext::SectorAddresses(const std::vector<std::uint32_t>& sectors) {
  std::lock_guard lock(lock_);
  std::vector<std::uintptr_t> addresses(sectors.size(), kNoSectorAddress);
  if (!view_) return addresses;
  const std::uint64_t sectorSize = geometry_.di_bytes_per_sect;
  for (std::size_t i = 0; i < sectors.size(); ++i) {
    const std::uint64_t offset = sectors[i] * sectorSize;
    if (sectors[i] < geometry_.di_total_sectors && offset + sectorSize <= view_->size()) {
      addresses[i] = reinterpret_cast<std::uintptr_t>(view_->data() + offset);
    }
  }
  return addresses;
}

void DiskContext::RecordActivity() { lastActivity_.store(platform::GetTickCount()); }

// A failed idle flush keeps what it had to write; the next pass tries again.
void DiskContext::FlushWritten() {
  std::lock_guard lock(lock_);
  if (view_) view_->FlushWritten();
}

// Whatever the host's reason, the caller learns only that the data may not be stored, so that
// an application's fsync fails rather than claim what did not happen.
std::uint32_t DiskContext::Sync() {
  std::lock_guard lock(lock_);
  if (!view_) return platform::ERROR_INVALID_HANDLE;
  return view_->Sync() ? platform::ERROR_SUCCESS : platform::ERROR_WRITE_FAULT;
}

DirtyRange DiskContext::dirtyRange() {
  std::lock_guard lock(lock_);
  return view_ ? view_->dirtyRange() : DirtyRange{};
}

void DiskContext::Close() {
  std::lock_guard lock(lock_);
  if (!view_) return;
  if (!view_->SyncForUnmount()) {
    platform::DebugOutput(platform::Format(u"ERROR Writing the card file %d\r\n", platform::GetLastError()));
  }
  view_.reset();
}

}  // namespace cryptdisk
