// The storage cards a card can be created on: the partitions of the stores whose device name
// begins with "DSK" and whose profile begins neither with "TRUE" nor with "QuarnelSD" (the
// latter are this product's own mounted cards), up to 9 stores with up to 9 partitions each,
// in the order the storage manager reports them. The names list holds their volume names
// ("\Storage Card"), the positions the new card wizard offers before "Main Memory".
//
// Lifetime: the list owns the store and partition handles it opened and closes them when it is
// released, enumerated again or destroyed. The StoreCalls must outlive the list.
// Thread safety: none; the list belongs to the thread that uses it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storagecard/StoreCalls.h"

namespace engine {

inline constexpr std::size_t kMaxStorageCardStores = 9;
inline constexpr std::size_t kMaxStorageCardPartitions = 9;

// A name begins with a text when the first occurrence of the text stands at its start.
bool BeginsWith(std::u16string_view name, std::u16string_view text);

class StorageCardList {
 public:
  explicit StorageCardList(StoreCalls& calls) : calls_(calls) {}
  ~StorageCardList() { ReleaseStorageCards(); }
  StorageCardList(const StorageCardList&) = delete;
  StorageCardList& operator=(const StorageCardList&) = delete;

  // Releases what the list held and takes the storage cards afresh, mounting each partition
  // taken (a mounted one stays as it is). False when the storage manager reports no store at
  // all or a taken store's partitions cannot be searched; such a store is left out and the
  // others are still taken, so one unreadable storage card hides no other.
  bool EnumerateStorageCards();
  // Closes every partition and store handle and empties the names list.
  void ReleaseStorageCards();

  // The volume names of all partitions taken, in the order found.
  const std::vector<std::u16string>& names() const { return names_; }

  struct PathOnCard {
    StorageHandle partition = 0;
    std::u16string rest;  // the path after the storage card's folder, ending with a backslash
  };
  // The storage card a device path lies on: its first folder names a partition's volume
  // (compared without regard to case). Nothing for main memory or any folder that is not a
  // listed storage card.
  std::optional<PathOnCard> FindPartitionOfPath(std::u16string_view path) const;

  StoreCalls& calls() const { return calls_; }

 private:
  struct PartitionEntry {
    std::u16string volumeName;
    OwnedStoreHandle handle;
  };
  struct StoreEntry {
    OwnedStoreHandle handle;
    std::uint32_t partitionCount = 0;
    std::vector<PartitionEntry> partitions;
  };

  // Takes the store's partitions into the entry; false when they cannot be searched.
  bool TakePartitions(StoreEntry& store);

  StoreCalls& calls_;
  std::vector<StoreEntry> stores_;
  std::vector<std::u16string> names_;
};

}  // namespace engine
