// Whole sectors of a storage card's partition, moved with one disk request each and retried as
// a flaky card needs: a request that fails is sent again in 10 passes of up to 99 tries, each
// pass after a wait of 100 ms, and then the user is asked (Retry starts the passes again,
// Cancel fails the transfer with ERROR_READ_FAULT or ERROR_WRITE_FAULT as the last error).
// A request the partition can never answer (its storage card or the device host serving it has
// gone, the handle is closed, the sectors lie outside it, or it is mounted again and refuses
// writes) fails at once with the partition's own error: no try and no question could mend it.
//
// Lifetime: the partition and the prompt must outlive the channel. Thread safety: none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "engine/storagecard/PartitionControl.h"
#include "engine/storagecard/SectorRetryPrompt.h"
#include "platform/storage/DiskRequests.h"

namespace engine {

inline constexpr std::uint32_t kSectorRetryPasses = 10;
inline constexpr std::uint32_t kSectorTriesPerPass = 99;
inline constexpr std::uint32_t kSectorPassWaitMs = 100;

inline constexpr std::u16string_view kReadSectorCaption = u"Read Sector";
inline constexpr std::u16string_view kWriteSectorCaption = u"Write Sector";
// %d is the request's first sector.
inline constexpr std::u16string_view kReadSectorFailedText =
    u"Reading from sector %d failed. This may be becaused of bad sector or your device was powered off. Please "
    u"press RETRY to try again, or CANCEL to cancel this progress.";
inline constexpr std::u16string_view kWriteSectorFailedText =
    u"Writing to sector %d failed. This may be becaused of bad sector or your device was powered off. Please "
    u"press RETRY to try again, or CANCEL to cancel this progress.";

// The wait before each retry pass, in milliseconds. Tests count the waits instead of sleeping.
using RetryWait = std::function<void(std::uint32_t milliseconds)>;
// Sleeps the calling thread.
RetryWait SleepingRetryWait();

// The partition's disk information (DISK_IOCTL_GETINFO); nothing when it cannot be had.
std::optional<platform::storage::DISK_INFO> GetPartitionDiskInfo(PartitionControl& partition);

class SectorChannel {
 public:
  SectorChannel(PartitionControl& partition, std::uint32_t bytesPerSector, SectorRetryPrompt& prompt, RetryWait wait)
      : partition_(partition), bytesPerSector_(bytesPerSector), prompt_(prompt), wait_(std::move(wait)) {}

  std::uint32_t bytesPerSector() const { return bytesPerSector_; }

  // `count` sectors from `start`, counted from the partition's first sector, into or out of the
  // buffer's first count x bytesPerSector bytes. False with ERROR_INVALID_PARAMETER, and
  // nothing sent, when the buffer is shorter.
  bool ReadSectors(std::uint32_t start, std::span<std::byte> buffer, std::uint32_t count);
  bool WriteSectors(std::uint32_t start, std::span<const std::byte> buffer, std::uint32_t count);

 private:
  bool Transfer(bool write, std::uint32_t start, std::byte* buffer, std::size_t bufferBytes, std::uint32_t count);
  bool Send(std::uint32_t code, std::uint32_t start, std::byte* buffer, std::uint32_t count);

  PartitionControl& partition_;
  const std::uint32_t bytesPerSector_;
  SectorRetryPrompt& prompt_;
  const RetryWait wait_;
};

}  // namespace engine
