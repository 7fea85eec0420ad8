/*
 * Caches whole sectors in a map keyed by sector number. Each entry keeps an iterator into a
 * recency list, so a hit moves it to the front in constant time and eviction takes from the back.
 * Read, Modify and Overwrite all go through Load; the last two mark the entry dirty. dirtyCount_
 * mirrors the number of dirty entries, letting Flush, FlushRange and Overlay return at once when
 * it is zero. Discard, Overlay and Refresh let direct data transfers agree with what is cached.
 */
#include "platform/storage/fat/SectorCache.h"

#include <algorithm>

namespace platform::storage::fat {

// The capacity is at least 8 entries, so asking for 0 still caches.
SectorCache::SectorCache(VolumeIo& io, std::size_t capacity)
    : io_(io), capacity_(std::max<std::size_t>(capacity, 8)), sectorSize_(io.sectorSize()) {}

Status SectorCache::MakeRoom() {
  // Eviction goes on until there is room for one more entry. If a write-back fails, the victim
  // stays cached and dirty, and the caller's load fails without adding its sector.
  while (entries_.size() >= capacity_) {
    const std::uint32_t victim = recency_.back();
    Entry& entry = entries_.at(victim);
    if (entry.dirty) {
      if (Status written = io_.WriteBack(victim, entry.bytes); !written) return written;
      --dirtyCount_;
    }
    recency_.pop_back();
    entries_.erase(victim);
  }
  return {};
}

Result<SectorCache::Entry*> SectorCache::Load(std::uint32_t sector, bool read) {
  if (auto found = entries_.find(sector); found != entries_.end()) {
    // splice moves the list node itself, so the iterator stored in the entry stays valid.
    recency_.splice(recency_.begin(), recency_, found->second.recency);
    return &found->second;
  }
  std::vector<std::byte> bytes(sectorSize_);
  // Reading happens before any eviction, so a failed read leaves the cache untouched. Overwrite
  // passes false and skips the device read.
  if (read) {
    if (Status loaded = io_.Read(sector, 1, bytes); !loaded) return loaded.error();
  }
  if (Status room = MakeRoom(); !room) return room.error();
  recency_.push_front(sector);
  Entry& entry = entries_[sector];
  entry.bytes = std::move(bytes);
  entry.recency = recency_.begin();
  return &entry;
}

void SectorCache::MarkDirty(Entry& entry) {
  if (!entry.dirty) {
    entry.dirty = true;
    ++dirtyCount_;
  }
}

Result<std::span<const std::byte>> SectorCache::Read(std::uint32_t sector) {
  Result<Entry*> entry = Load(sector, true);
  if (!entry) return entry.error();
  return std::span<const std::byte>((*entry)->bytes);
}

Result<std::span<std::byte>> SectorCache::Modify(std::uint32_t sector) {
  Result<Entry*> entry = Load(sector, true);
  if (!entry) return entry.error();
  MarkDirty(**entry);
  return std::span<std::byte>((*entry)->bytes);
}

Result<std::span<std::byte>> SectorCache::Overwrite(std::uint32_t sector) {
  Result<Entry*> entry = Load(sector, false);
  if (!entry) return entry.error();
  // On a hit this also clears bytes cached earlier, even dirty ones, since the sector is to be
  // rewritten whole.
  std::fill((*entry)->bytes.begin(), (*entry)->bytes.end(), std::byte{0});
  MarkDirty(**entry);
  return std::span<std::byte>((*entry)->bytes);
}

Status SectorCache::Flush() {
  if (dirtyCount_ == 0) return {};
  std::vector<std::uint32_t> dirtySectors;
  for (const auto& [sector, entry] : entries_) {
    if (entry.dirty) dirtySectors.push_back(sector);
  }
  // If a write fails partway, the sectors already written are clean and the rest stay dirty, so
  // Flush can be called again.
  std::sort(dirtySectors.begin(), dirtySectors.end());
  for (std::uint32_t sector : dirtySectors) {
    Entry& entry = entries_.at(sector);
    if (Status written = io_.WriteBack(sector, entry.bytes); !written) return written;
    entry.dirty = false;
    --dirtyCount_;
  }
  return {};
}

Status SectorCache::FlushRange(std::uint32_t first, std::uint32_t count) {
  // The loop ends early once no dirty entries remain anywhere.
  for (std::uint32_t i = 0; i < count && dirtyCount_ != 0; ++i) {
    auto found = entries_.find(first + i);
    if (found == entries_.end() || !found->second.dirty) continue;
    if (Status written = io_.WriteBack(first + i, found->second.bytes); !written) return written;
    found->second.dirty = false;
    --dirtyCount_;
  }
  return {};
}

void SectorCache::Discard(std::uint32_t first, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count && !entries_.empty(); ++i) {
    auto found = entries_.find(first + i);
    if (found == entries_.end()) continue;
    // Dropped dirty bytes are never written, so the count must fall here to stay equal to the
    // number of dirty entries.
    if (found->second.dirty) --dirtyCount_;
    recency_.erase(found->second.recency);
    entries_.erase(found);
  }
}

void SectorCache::Overlay(std::uint32_t first, std::uint32_t count, std::span<std::byte> buffer) const {
  if (dirtyCount_ == 0) return;
  for (std::uint32_t i = 0; i < count; ++i) {
    auto found = entries_.find(first + i);
    if (found == entries_.end() || !found->second.dirty) continue;
    // `buffer` holds `count` sectors in a row. With 512-byte sectors, a dirty copy of first + 2
    // lands at byte 1024.
    std::copy(found->second.bytes.begin(), found->second.bytes.end(),
              buffer.begin() + static_cast<std::ptrdiff_t>(i) * sectorSize_);
  }
}

void SectorCache::Refresh(std::uint32_t first, std::uint32_t count, std::span<const std::byte> data) {
  for (std::uint32_t i = 0; i < count && !entries_.empty(); ++i) {
    auto found = entries_.find(first + i);
    if (found == entries_.end()) continue;
    const auto from = data.begin() + static_cast<std::ptrdiff_t>(i) * sectorSize_;
    std::copy(from, from + sectorSize_, found->second.bytes.begin());
    // The device now holds `data`, which replaces any unwritten change in the cached copy, so the
    // entry counts as clean.
    if (found->second.dirty) {
      found->second.dirty = false;
      --dirtyCount_;
    }
  }
}

}  // namespace platform::storage::fat
