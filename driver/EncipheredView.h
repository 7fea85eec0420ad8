// A card's data area as the driver sees it: the mapped card file from byte 1024 on, every
// 8-byte block enciphered by itself under the card's key, plus the dirty range of written
// bytes that has not yet been flushed to the file.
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

// The byte range of the view that was written since its last flush; length 0 means none.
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
  // range they cannot join is flushed first. The caller has checked CoversBlocks.
  void Write(std::size_t offset, const std::uint8_t* plaintext, std::size_t length);

  DirtyRange dirtyRange() const { return dirty_; }
  // Flushes the dirty range, if any, and clears it.
  void FlushDirtyRange();
  // Flushes the dirty range, or the whole view when nothing is dirty: the last flush of a
  // mount.
  void FlushForUnmount();

 private:
  std::uint8_t* bytes(std::size_t offset) const { return reinterpret_cast<std::uint8_t*>(file_.view()) + offset; }
  void AddToDirtyRange(std::size_t start, std::size_t length);

  platform::MappedFile file_;
  std::unique_ptr<ParallelCipher> cipher_;  // held apart so that the view can move while its helper runs
  DirtyRange dirty_;
};

}  // namespace cryptdisk
