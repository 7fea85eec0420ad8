// Direct edits of a storage card's file allocation table, sector by sector through the
// partition's disk requests: entries read and written through a window of 256 FAT sectors,
// written back to every FAT copy, and a forward-only search for free clusters. Not the host's
// file system (platform::storage::fat::FatVolume): this editor lives for one operation on a
// partition that the file system has let go of (OpenFatVolume with dismounting), or only reads
// one that is mounted.
//
// The window holds the sectors whose numbers share sector >> 8, clipped to the active FAT, and
// one sector more, so that a FAT12 entry whose two bytes straddle the window's end is read and
// written whole. Changes stay in the window until WriteBackFat; moving to another window writes
// the changes of the one held first, so none is ever dropped.
//
// Lifetime: made by a factory that answers nothing (with the last error set) on failure; the
// prompt must outlive the editor. Thread safety: none.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/storagecard/FatGeometry.h"
#include "engine/storagecard/PartitionControl.h"
#include "engine/storagecard/SectorChannel.h"
#include "engine/storagecard/StoreCalls.h"

namespace engine {

// GetFatEntry's answer when the FAT cannot be read.
inline constexpr std::uint32_t kFatUnreadable = 0xFFFFFFFE;
// FindFreeCluster's answer when no free cluster remains.
inline constexpr std::uint32_t kNoFreeCluster = 0xFFFFFFFF;
// What SetFatEntry takes to end a chain: every type's end-of-chain mark after masking.
inline constexpr std::uint32_t kEndOfChain = 0xFFFFFFFF;
inline constexpr std::uint32_t kFatWindowSectors = 256;

class FatTableEditor {
 public:
  // OpenFatVolume: the partition of a storage card, dismounted first when asked. With
  // dismounting, the partition must then report itself not mounted. Fails for an invalid
  // handle, a partition that cannot be read, or a boot sector that describes no FAT volume
  // (kErrorUnrecognizedVolume). The store calls must outlive the editor.
  static std::unique_ptr<FatTableEditor> OpenFatVolume(StoreCalls& calls, StorageHandle partition, bool dismountFirst,
                                                       SectorRetryPrompt& prompt, RetryWait wait);
  // Steps 3 on of OpenFatVolume on any partition: its disk information, the boot sector, the
  // window.
  static std::unique_ptr<FatTableEditor> Open(std::unique_ptr<PartitionControl> partition, SectorRetryPrompt& prompt,
                                              RetryWait wait);

  // Only the factories can name the key.
  class Key {
    friend class FatTableEditor;
    Key() = default;
  };
  FatTableEditor(Key, std::unique_ptr<PartitionControl> partition, std::uint32_t bytesPerSector,
                 SectorRetryPrompt& prompt, RetryWait wait);
  FatTableEditor(const FatTableEditor&) = delete;
  FatTableEditor& operator=(const FatTableEditor&) = delete;

  const FatGeometry& geometry() const { return geometry_; }
  // For the directory sectors; FAT sectors go through the window only.
  SectorChannel& channel() { return channel_; }

  // The cluster's entry (FAT32: its top 4 bits cleared); kFatUnreadable when its FAT sectors
  // cannot be read or the cluster lies outside the FAT.
  std::uint32_t GetFatEntry(std::uint32_t cluster);
  // Writes the value into the window: FAT12 and FAT16 take its low 12 or 16 bits, FAT32 its low
  // 28 bits while the entry keeps its top 4. kEndOfChain thus writes 0xFFF, 0xFFFF or 0x0FFFFFFF.
  bool SetFatEntry(std::uint32_t cluster, std::uint32_t value);
  // Writes the window's changed FAT sectors to the same place in every FAT copy, each copy as one
  // transfer. True when nothing is waiting to be written.
  bool WriteBackFat();
  // Marks the free-cluster count of a FAT32 volume's FSInfo sector unknown, so that no checker
  // or file system believes the count from before an edit. True when there is nothing to mark
  // (FAT12/16, no FSInfo sector, or the count unknown already).
  bool ForgetFreeClusterCount();
  // The next cluster whose entry is 0, searching forward from where the last search stopped
  // (from cluster 2 at first) up to the highest cluster; kNoFreeCluster when none remains,
  // kFatUnreadable when the FAT cannot be read.
  std::uint32_t FindFreeCluster();

 private:
  struct EntryPlace {
    std::uint32_t window = 0;
    std::size_t at = 0;  // byte offset in window_
  };
  // Loads the entry's window; nothing when it cannot be had.
  std::optional<EntryPlace> Place(std::uint32_t cluster);
  bool LoadWindow(std::uint32_t window);
  // The window's sectors that lie in the active FAT: first and count.
  std::pair<std::uint32_t, std::uint32_t> FatSectorsOf(std::uint32_t window) const;

  // Fixed once the factory has made the editor.
  const std::unique_ptr<PartitionControl> partition_;
  SectorChannel channel_;
  FatGeometry geometry_;

  std::vector<std::byte> window_;       // kFatWindowSectors + 1 sectors
  std::optional<std::uint32_t> held_;   // the window held
  bool dirty_ = false;                  // the window holds changes not yet in every FAT copy
  std::uint32_t nextFreeSearch_ = 2;
};

}  // namespace engine
