// A write-back cache of metadata sectors (FAT and directories), bounded in size and evicting
// the least recently used. Dirty sectors reach the device when evicted or on Flush(). File data
// goes straight to the device; Overlay() and Refresh() keep such transfers coherent with any
// cached copy of the same sectors (a damaged volume may share a cluster between a file and a
// folder).
//
// Not thread-safe: the volume's lock guards it. Spans it returns stay valid until the next call
// into the cache.
#pragma once

#include <cstddef>
#include <list>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/storage/fat/VolumeIo.h"

namespace platform::storage::fat {

class SectorCache {
 public:
  SectorCache(VolumeIo& io, std::size_t capacity);

  // The sector's bytes, read on first use.
  Result<std::span<const std::byte>> Read(std::uint32_t sector);
  // The same, marked for write-back.
  Result<std::span<std::byte>> Modify(std::uint32_t sector);
  // A sector about to be rewritten whole: zero-filled without reading, marked for write-back.
  Result<std::span<std::byte>> Overwrite(std::uint32_t sector);
  // Writes every dirty sector back, in ascending order.
  Status Flush();
  // Writes the dirty sectors among `count` from `first` back now.
  Status FlushRange(std::uint32_t first, std::uint32_t count);
  bool dirty() const { return dirtyCount_ != 0; }

  // Drops cached copies without writing them (their cluster was freed).
  void Discard(std::uint32_t first, std::uint32_t count);
  // Copies newer cached bytes over `buffer`, just read from the device at `first`.
  void Overlay(std::uint32_t first, std::uint32_t count, std::span<std::byte> buffer) const;
  // `data` was just written to the device at `first`: cached copies take it and are clean.
  void Refresh(std::uint32_t first, std::uint32_t count, std::span<const std::byte> data);

 private:
  struct Entry {
    std::vector<std::byte> bytes;
    bool dirty = false;
    std::list<std::uint32_t>::iterator recency;
  };

  Result<Entry*> Load(std::uint32_t sector, bool read);
  Status MakeRoom();
  void MarkDirty(Entry& entry);

  VolumeIo& io_;
  const std::size_t capacity_;
  const std::uint32_t sectorSize_;
  std::unordered_map<std::uint32_t, Entry> entries_;
  std::list<std::uint32_t> recency_;  // most recently used first
  std::size_t dirtyCount_ = 0;
};

}  // namespace platform::storage::fat
