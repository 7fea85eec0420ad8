#include "engine/storagecard/StorageCardFile.h"

#include <algorithm>
#include <array>
#include <vector>

#include "driver/CardLayout.h"
#include "engine/CardHeader.h"
#include "engine/KeyFile.h"
#include "engine/storagecard/CardFileExtension.h"
#include "engine/storagecard/DirEntryLookup.h"
#include "engine/storagecard/FatTableEditor.h"
#include "platform/core/Win32Errors.h"
#include "platform/files/File.h"

namespace engine {
namespace {

constexpr std::size_t kZeroChunkBytes = 64 * 1024;

// The new file with its 512-byte header. Nothing is written over an existing file.
bool WriteHeaderFile(const platform::Device& device, std::u16string_view path, std::uint32_t length,
                     bool passwordRequired, std::uint32_t timeout) {
  std::optional<platform::File> file = platform::File::Open(device, path, "wb");
  if (!file) return false;
  std::array<std::byte, kCardHeaderFillerEnd> header;
  header.fill(static_cast<std::byte>(kCardHeaderFiller));
  const auto fields = EncodeCardHeader({length, 0, passwordRequired ? 1u : 0u, timeout});
  std::copy(fields.begin(), fields.end(), header.begin());
  // On the storage card before the FAT is read behind the file system's back.
  return file->Write(header) && file->Flush();
}

// Zeros over the head of the card's disk that its first mount reads, flushed to the card.
bool ZeroNewCardHead(const platform::Device& device, std::u16string_view path, std::uint32_t length) {
  const std::uint64_t dataBytes = length > cryptdisk::kCardDataOffset ? length - cryptdisk::kCardDataOffset : 0;
  std::uint64_t remaining = std::min<std::uint64_t>(dataBytes, kNewCardHeadBytes);
  if (remaining == 0) return true;
  std::optional<platform::File> file = platform::File::Open(device, path, "r+b");
  if (!file || !file->Seek(cryptdisk::kCardDataOffset)) return false;
  const std::vector<std::byte> zeros(kZeroChunkBytes);
  while (remaining > 0) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, zeros.size()));
    if (!file->Write(std::span(zeros).first(chunk))) return false;
    remaining -= chunk;
  }
  return file->Flush();
}

// Mounts the partition again whatever happened before, keeping the last error of what failed.
void MountAgain(StoreCalls& calls, StorageHandle partition) {
  const std::uint32_t failure = platform::GetLastError();
  (void)calls.MountPartition(partition);
  platform::SetLastError(failure);
}

}  // namespace

std::optional<bool> FitsOnStorageCard(const StorageCardList& list, std::u16string_view path,
                                      const CardFilesOnStorageCard& files, SectorRetryPrompt& prompt,
                                      RetryWait wait) {
  const std::optional<StorageCardList::PathOnCard> onCard = list.FindPartitionOfPath(path);
  if (!onCard) {
    platform::SetLastError(platform::ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  const std::unique_ptr<FatTableEditor> volume =
      FatTableEditor::OpenFatVolume(list.calls(), onCard->partition, false, prompt, std::move(wait));
  if (!volume) return std::nullopt;
  const std::uint32_t clusterBytes = volume->geometry().bytesPerCluster;
  const std::uint64_t needed = std::uint64_t{ClustersFor(files.cardFileLength, clusterBytes)} +
                               (files.keyFile ? ClustersFor(kKeyFileSize, clusterBytes) : 0) + files.newFolders + 1;
  std::uint64_t free = 0;
  // Counting stops once there is enough: a large storage card is not read to its end.
  while (free < needed) {
    const std::uint32_t cluster = volume->FindFreeCluster();
    if (cluster == kFatUnreadable) return std::nullopt;
    if (cluster == kNoFreeCluster) return false;
    ++free;
  }
  return true;
}

bool CreateCardFileOnStorageCard(const platform::Device& device, StorageCardList& list, std::u16string_view path,
                                 std::uint32_t length, bool passwordRequired, std::uint32_t timeout,
                                 SectorRetryPrompt& prompt, RetryWait wait) {
  const std::optional<StorageCardList::PathOnCard> onCard = list.FindPartitionOfPath(path);
  if (!onCard) return true;
  // An existing file is used as it stands: it may hold a card's data.
  if (device.Exists(path)) return true;
  const std::optional<bool> fits = FitsOnStorageCard(list, path, {length, false, 0}, prompt, wait);
  if (!fits) return false;
  if (!*fits) {
    platform::SetLastError(kErrorDiskFull);
    return false;
  }
  if (!WriteHeaderFile(device, path, length, passwordRequired, timeout)) return false;

  const std::optional<LocatedEntry> located = LocateDirEntry(list, path, prompt, wait);
  if (!located) {
    MountAgain(list.calls(), onCard->partition);
    return false;
  }
  bool extended = false;
  {
    const std::unique_ptr<FatTableEditor> volume =
        FatTableEditor::OpenFatVolume(list.calls(), located->partition, true, prompt, std::move(wait));
    extended = volume && ExtendFileChain(*volume, located->place, length);
  }
  MountAgain(list.calls(), located->partition);
  return extended && ZeroNewCardHead(device, path, length);
}

}  // namespace engine
