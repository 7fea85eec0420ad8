#include "engine/storagecard/DirEntryLookup.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/core/LittleEndian.h"
#include "platform/core/Text.h"
#include "platform/core/Win32Errors.h"

namespace engine {
namespace {

using platform::Load16;
using platform::Load8;

constexpr std::uint8_t kEndOfDirectory = 0x00;
constexpr std::uint8_t kDeletedEntry = 0xE5;
constexpr std::uint8_t kStoredE5 = 0x05;  // a name beginning with 0xE5 is stored with 0x05
constexpr std::size_t kAttributes = 11;
constexpr std::uint8_t kAttrVolumeLabel = 0x08;
constexpr std::uint8_t kAttrDirectory = 0x10;
constexpr std::uint8_t kLongNameMask = 0x1F;
constexpr std::uint8_t kLongNameAttributes = 0x0F;
constexpr std::uint8_t kLastLongEntry = 0x40;
constexpr std::uint8_t kLongEntryOrderMask = 0x1F;
constexpr std::size_t kLongEntryChecksum = 13;
constexpr std::size_t kMaxLongEntries = 20;  // 255 characters and the terminator
constexpr std::array<std::size_t, 13> kLongNameCharacterOffsets{1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
// The sector scanned and the two before it: the 20 entries of the longest name reach back
// into both from the sector's first entry.
constexpr std::size_t kHeldSectors = 3;

bool IsLongNameEntry(std::span<const std::byte> entry) {
  return (Load8(entry, kAttributes) & kLongNameMask) == kLongNameAttributes;
}

std::uint8_t ShortNameChecksum(std::span<const std::byte> entry) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < 11; ++i) {
    sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + Load8(entry, i));
  }
  return sum;
}

std::uint32_t FirstClusterOf(std::span<const std::byte> entry, const FatGeometry& geometry) {
  const std::uint32_t high = geometry.fatType == 32 ? Load16(entry, 20) : 0;
  return (high << 16) | Load16(entry, 26);
}

// Splits "first\rest" into its first component and the rest; leading backslashes are skipped.
std::pair<std::u16string_view, std::u16string_view> SplitPath(std::u16string_view path) {
  const std::size_t start = path.find_first_not_of(u'\\');
  if (start == std::u16string_view::npos) return {};
  path.remove_prefix(start);
  const std::size_t end = path.find(u'\\');
  if (end == std::u16string_view::npos) return {path, {}};
  return {path.substr(0, end), path.substr(end + 1)};
}

// The sectors of one directory read so far, oldest first, the newest being the one scanned.
class RecentSectors {
 public:
  explicit RecentSectors(std::uint32_t bytesPerSector) : sectorBytes_(bytesPerSector) {}

  // Room for the next sector, dropping the oldest held when all places are taken.
  std::span<std::byte> Next() {
    if (held_ == kHeldSectors) {
      bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(sectorBytes_));
      --held_;
    }
    bytes_.resize(bytes_.size() + sectorBytes_);
    ++held_;
    return std::span(bytes_).subspan(bytes_.size() - sectorBytes_);
  }

  // The entry `back` places before entry `index` of the newest sector; nothing before the first held.
  std::optional<std::span<const std::byte>> EntryBefore(std::size_t index, std::size_t back) const {
    const std::size_t position = (held_ - 1) * (sectorBytes_ / kDirEntryBytes) + index;
    if (back > position) return std::nullopt;
    return std::span<const std::byte>(bytes_).subspan((position - back) * kDirEntryBytes, kDirEntryBytes);
  }

 private:
  const std::size_t sectorBytes_;
  std::vector<std::byte> bytes_;
  std::size_t held_ = 0;
};

// The long name written before the short entry at `index` of the newest sector, when its
// entries are whole and belong to that entry.
std::optional<std::u16string> LongNameOf(const RecentSectors& recent, std::size_t index,
                                         std::span<const std::byte> shortEntry) {
  const std::uint8_t checksum = ShortNameChecksum(shortEntry);
  std::u16string name;
  for (std::size_t back = 1; back <= kMaxLongEntries; ++back) {
    const std::optional<std::span<const std::byte>> entry = recent.EntryBefore(index, back);
    if (!entry || !IsLongNameEntry(*entry)) return std::nullopt;
    const std::uint8_t order = Load8(*entry, 0);
    if (order == kDeletedEntry || (order & kLongEntryOrderMask) != back ||
        Load8(*entry, kLongEntryChecksum) != checksum) {
      return std::nullopt;
    }
    for (const std::size_t at : kLongNameCharacterOffsets) name.push_back(static_cast<char16_t>(Load16(*entry, at)));
    if ((order & kLastLongEntry) != 0) {
      if (const std::size_t end = name.find(u'\0'); end != std::u16string::npos) name.resize(end);
      return name;
    }
  }
  return std::nullopt;
}

enum class ScanResult { NotHere, Found, End, Failed };

// One lookup: the walk from the root down the path's folders.
class Lookup {
 public:
  explicit Lookup(FatTableEditor& volume) : volume_(volume), geometry_(volume.geometry()) {}

  ScanResult WalkRootRegion(std::u16string_view path) {
    const auto [wanted, rest] = SplitPath(path);
    if (wanted.empty()) return ScanResult::NotHere;
    RecentSectors recent(geometry_.bytesPerSector);
    for (std::uint32_t i = 0; i < geometry_.rootDirSectors; ++i) {
      const ScanResult result = ScanSector(recent, geometry_.firstRootDirSector + i, wanted, rest);
      if (result != ScanResult::NotHere) return result;
    }
    return ScanResult::NotHere;
  }

  ScanResult WalkChain(std::uint32_t cluster, std::u16string_view path) {
    const auto [wanted, rest] = SplitPath(path);
    if (wanted.empty()) return ScanResult::NotHere;
    RecentSectors recent(geometry_.bytesPerSector);
    // A chain longer than the volume's clusters runs in a circle.
    for (std::uint32_t steps = 0; steps < geometry_.clusterCount; ++steps) {
      if (geometry_.IsInvalidCluster(cluster) || geometry_.IsEndOfChain(cluster)) break;
      for (std::uint32_t s = 0; s < geometry_.sectorsPerCluster; ++s) {
        const ScanResult result = ScanSector(recent, geometry_.FirstSectorOfCluster(cluster) + s, wanted, rest);
        if (result != ScanResult::NotHere) return result;
      }
      cluster = volume_.GetFatEntry(cluster);
      if (cluster == kFatUnreadable) return ScanResult::Failed;
    }
    return ScanResult::NotHere;
  }

  std::optional<DirEntryPlace> found;

 private:
  ScanResult ScanSector(RecentSectors& recent, std::uint32_t sector, std::u16string_view wanted,
                        std::u16string_view rest) {
    const std::span<std::byte> bytes = recent.Next();
    if (!volume_.channel().ReadSectors(sector, bytes, 1)) return ScanResult::Failed;
    const std::size_t entries = bytes.size() / kDirEntryBytes;
    for (std::size_t i = 0; i < entries; ++i) {
      const std::span<const std::byte> entry = bytes.subspan(i * kDirEntryBytes, kDirEntryBytes);
      const std::uint8_t first = Load8(entry, 0);
      if (first == kEndOfDirectory) return ScanResult::End;
      if (first == kDeletedEntry || IsLongNameEntry(entry)) continue;
      const std::uint8_t attributes = Load8(entry, kAttributes);
      // A volume label is no file or folder: a label spelled like a folder must not hide it.
      if ((attributes & kAttrVolumeLabel) != 0 && (attributes & kAttrDirectory) == 0) continue;
      const std::optional<std::u16string> longName = LongNameOf(recent, i, entry);
      if (!platform::EqualsNoCase(longName ? *longName : ShortEntryName(entry), wanted)) continue;
      if (first == '.') return ScanResult::Found;  // "." and ".." lead nowhere new
      if (!rest.empty()) {
        if ((attributes & kAttrDirectory) == 0) return ScanResult::Found;  // a file is no folder to go into
        // The parent's sectors are no longer needed once its walk goes into the child.
        return WalkChain(FirstClusterOf(entry, geometry_), rest) == ScanResult::Failed ? ScanResult::Failed
                                                                                       : ScanResult::Found;
      }
      found = DirEntryPlace{sector, static_cast<std::uint32_t>(i)};
      return ScanResult::Found;
    }
    return ScanResult::NotHere;
  }

  FatTableEditor& volume_;
  const FatGeometry& geometry_;
};

}  // namespace

std::u16string ShortEntryName(std::span<const std::byte> entry) {
  std::string base(reinterpret_cast<const char*>(entry.data()), 8);
  std::string extension(reinterpret_cast<const char*>(entry.data()) + 8, 3);
  if (static_cast<std::uint8_t>(base[0]) == kStoredE5) base[0] = static_cast<char>(kDeletedEntry);
  base.erase(base.find_last_not_of(' ') + 1);
  extension.erase(std::min(extension.find(' '), extension.size()));
  std::u16string name = platform::AnsiToWide(base);
  if (!extension.empty()) name += u"." + platform::AnsiToWide(extension);
  return name;
}

std::optional<DirEntryPlace> FindFileEntry(FatTableEditor& volume, std::u16string_view path) {
  Lookup lookup(volume);
  const ScanResult result = volume.geometry().fatType == 32 ? lookup.WalkChain(volume.geometry().rootCluster, path)
                                                            : lookup.WalkRootRegion(path);
  if (result == ScanResult::Failed) return std::nullopt;
  if (!lookup.found) platform::SetLastError(platform::ERROR_FILE_NOT_FOUND);
  return lookup.found;
}

std::optional<LocatedEntry> LocateDirEntry(const StorageCardList& list, std::u16string_view path,
                                           SectorRetryPrompt& prompt, RetryWait wait) {
  const std::optional<StorageCardList::PathOnCard> onCard = list.FindPartitionOfPath(path);
  if (!onCard) {
    platform::SetLastError(platform::ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  const std::unique_ptr<FatTableEditor> volume =
      FatTableEditor::OpenFatVolume(list.calls(), onCard->partition, false, prompt, std::move(wait));
  if (!volume) return std::nullopt;
  const std::optional<DirEntryPlace> place = FindFileEntry(*volume, onCard->rest);
  if (!place) return std::nullopt;
  return LocatedEntry{*place, onCard->partition};
}

}  // namespace engine
