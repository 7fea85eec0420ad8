/*
 * Moves whole sectors with one-buffer disk requests. ReadSectors and WriteSectors both go through
 * Transfer, which checks the buffer and builds each try with Send. Transfer keeps going until a
 * try succeeds, an error that IsLasting counts as permanent appears, or the prompt answers Cancel.
 */
#include "engine/storagecard/SectorChannel.h"

#include "platform/core/Clock.h"
#include "platform/core/Format.h"
#include "platform/core/Win32Errors.h"

namespace engine {
namespace {

using platform::storage::DISK_INFO;
using platform::storage::SG_REQ;

// What a request carries in its status field until the partition's driver answers it.
constexpr std::uint32_t kRequestNotAnswered = 50;

// Errors that say the same request can never succeed, however often it is sent: the partition
// or the storage manager serving it is gone, or the request is refused for good.
bool IsLasting(std::uint32_t error) {
  switch (error) {
    case platform::ERROR_FILE_NOT_FOUND:
    case platform::ERROR_INVALID_HANDLE:
    case platform::ERROR_INVALID_PARAMETER:
    case platform::ERROR_SECTOR_NOT_FOUND:
    case platform::ERROR_ACCESS_DENIED:
      return true;
    default:
      return false;
  }
}

}  // namespace

RetryWait SleepingRetryWait() {
  return [](std::uint32_t milliseconds) { platform::Sleep(milliseconds); };
}

std::optional<DISK_INFO> GetPartitionDiskInfo(PartitionControl& partition) {
  DISK_INFO info{};
  // The zeroed record is sent as both input and output, and the driver fills it in place.
  if (!partition.DeviceIoControl(platform::storage::DISK_IOCTL_GETINFO, &info, sizeof(info), &info, sizeof(info))) {
    return std::nullopt;
  }
  return info;
}

bool SectorChannel::ReadSectors(std::uint32_t start, std::span<std::byte> buffer, std::uint32_t count) {
  return Transfer(false, start, buffer.data(), buffer.size(), count);
}

bool SectorChannel::WriteSectors(std::uint32_t start, std::span<const std::byte> buffer, std::uint32_t count) {
  // The request's buffer field is not const; a write request only reads from it.
  return Transfer(true, start, const_cast<std::byte*>(buffer.data()), buffer.size(), count);
}

bool SectorChannel::Send(std::uint32_t code, std::uint32_t start, std::byte* buffer, std::uint32_t count) {
  SG_REQ request{};
  request.sr_start = start;
  request.sr_num_sec = count;
  request.sr_num_sg = 1;
  request.sr_status = kRequestNotAnswered;
  request.sr_callback = nullptr;
  request.sr_sglist[0].sb_buf = reinterpret_cast<std::uint8_t*>(buffer);
  // The single buffer covers the whole transfer: 4 sectors of 512 bytes make one 2048-byte entry.
  request.sr_sglist[0].sb_len = bytesPerSector_ * count;
  return partition_.DeviceIoControl(code, &request,
                                    static_cast<std::uint32_t>(platform::storage::ScatterGatherRequestSize(1)),
                                    nullptr, 0);
}

bool SectorChannel::Transfer(bool write, std::uint32_t start, std::byte* buffer, std::size_t bufferBytes,
                             std::uint32_t count) {
  // Checked before any request is sent: a 1000-byte buffer for 2 sectors of 512 bytes is refused.
  if (count == 0 || bytesPerSector_ == 0 || bufferBytes < std::size_t{bytesPerSector_} * count) {
    platform::SetLastError(platform::ERROR_INVALID_PARAMETER);
    return false;
  }
  const std::uint32_t code = write ? platform::storage::DISK_IOCTL_WRITE : platform::storage::DISK_IOCTL_READ;
  if (Send(code, start, buffer, count)) return true;
  // A permanent error returns at once, keeping the partition's own last error, and the user is
  // never asked.
  if (IsLasting(platform::GetLastError())) return false;

  // Formatted once, before the retries, from the request's first sector.
  const std::u16string text =
      platform::Format(write ? kWriteSectorFailedText : kReadSectorFailedText, static_cast<std::int32_t>(start));
  for (;;) {
    // Each round makes up to 10 × 99 = 990 more tries, with one wait before each pass. A Retry
    // answer starts another full round, so the loop ends only on success, a lasting error or
    // Cancel.
    for (std::uint32_t pass = 0; pass < kSectorRetryPasses; ++pass) {
      wait_(kSectorPassWaitMs);
      for (std::uint32_t attempt = 0; attempt < kSectorTriesPerPass; ++attempt) {
        if (Send(code, start, buffer, count)) return true;
        if (IsLasting(platform::GetLastError())) return false;
      }
    }
    if (!prompt_.AskRetry(text, write ? kWriteSectorCaption : kReadSectorCaption)) {
      platform::SetLastError(write ? platform::ERROR_WRITE_FAULT : platform::ERROR_READ_FAULT);
      return false;
    }
  }
}

}  // namespace engine
