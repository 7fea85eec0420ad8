// A card's data area as the driver sees it: the mapped card file from byte 1024 on, every
// 8-byte block enciphered by itself under the card's key, and two records of written bytes:
// the dirty range, whose write-back is started (not awaited) when a write cannot join it, and
// the range that bounds everything written since the last sync, which every sync waits for.
//
// Not thread-safe: the disk context's lock guards every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "driver/ParallelCipher.h"
#include "platform/files/MappedFile.h"

namespace cryptdisk {

// A byte range of the view that was written; length 0 means none.
struct DirtyRange {
  std::size_t start = 0;
  std::size_t length = 0;
};

class EncipheredView {
 public:
  // A dirty range is extended only while it is shorter than this, so a long sequential write
  // is flushed in pieces of about this size.
  static constexpr std::size_t kDirtyGrowthLimit = 0x200000;

  EncipheredView(platform::MappedFile file, std::string_view keyString);

  std::size_t size() const { return file_.viewSize(); }
  const std::byte* data() const { return file_.view(); }

  // Whether the blocks covering bytes [offset, offset + length) all lie inside the view; a
  // final partial block of a data size that is no multiple of 8 lies outside every request.
  bool CoversBlocks(std::uint64_t offset, std::uint64_t length) const;

  // Deciphers bytes [offset, offset + length) into `plaintext`. The caller has checked
  // CoversBlocks.
  void Read(std::size_t offset, std::uint8_t* plaintext, std::size_t length);
  // Enciphers `plaintext` into bytes [offset, offset + length); the other bytes of the
  // boundary blocks keep their plaintext. The covering blocks join the dirty range, and a
  // range they cannot join has its write-back started first; they join the unsynced range
  // too. The caller has checked CoversBlocks.
  void Write(std::size_t offset, const std::uint8_t* plaintext, std::size_t length);

  DirtyRange dirtyRange() const { return dirty_; }

  // The syncs answer false, with the thread's last error set, when the host fails them.
  //
  // The idle flush: returns once the pages of everything written since the last sync are in
  // the file, and clears both ranges; a failure keeps them for the next try.
  bool FlushWritten();
  // As FlushWritten, then the file reaches the disk (fsync): a sync request.
  bool Sync();
  // The last sync of a mount: as Sync, over the whole view when nothing was written since the
  // last one. The ranges are cleared even when it fails, as nothing will try again.
  bool SyncForUnmount();

 private:
  std::uint8_t* bytes(std::size_t offset) const { return reinterpret_cast<std::uint8_t*>(file_.view()) + offset; }
  void AddToDirtyRange(std::size_t start, std::size_t length);
  void AddToUnsyncedRange(std::size_t start, std::size_t length);
  bool FlushUnsynced() const;

  platform::MappedFile file_;
  std::unique_ptr<ParallelCipher> cipher_;  // held apart so that the view can move while its helper runs
  DirtyRange dirty_;
  // One range bounds every write since the last sync rather than a list of them: one msync
  // over the clean pages between costs far less than one msync for each written range.
  DirtyRange unsynced_;
};

}  // namespace cryptdisk
