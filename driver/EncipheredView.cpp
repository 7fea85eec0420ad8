#include "driver/EncipheredView.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace cryptdisk {
namespace {

constexpr std::size_t kBlock = kCastBlockSize;

constexpr std::uint64_t RoundDown(std::uint64_t offset) { return offset - offset % kBlock; }
constexpr std::uint64_t RoundUp(std::uint64_t offset) { return RoundDown(offset + kBlock - 1); }

}  // namespace

EncipheredView::EncipheredView(platform::MappedFile file, std::string_view keyString)
    : file_(std::move(file)), cipher_(std::make_unique<ParallelCipher>(keyString)) {}

bool EncipheredView::CoversBlocks(std::uint64_t offset, std::uint64_t length) const {
  const std::uint64_t end = offset + length;
  return end >= offset && RoundUp(end) >= end && RoundUp(end) <= size();
}

// Partial blocks at either end go through a one-block temporary; the whole blocks between them
// are deciphered from the mapping straight into the caller's buffer, their page tables filled
// ahead in one call (on some virtual machines page-by-page faults are the larger part of a
// read's cost).
void EncipheredView::Read(std::size_t offset, std::uint8_t* plaintext, std::size_t length) {
  std::size_t done = 0;
  std::size_t block = static_cast<std::size_t>(RoundDown(offset));
  std::array<std::uint8_t, kBlock> temporary;
  if (length > 0 && (offset != block || length < kBlock)) {
    const std::size_t skip = offset - block;
    done = std::min(kBlock - skip, length);
    cipher_->Decrypt(bytes(block), temporary.data(), kBlock);
    std::memcpy(plaintext, temporary.data() + skip, done);
    block += kBlock;
  }
  const std::size_t whole = RoundDown(length - done);
  file_.PrefaultView(block, whole);
  cipher_->Decrypt(bytes(block), plaintext + done, whole);
  done += whole;
  block += whole;
  if (done < length) {
    cipher_->Decrypt(bytes(block), temporary.data(), kBlock);
    std::memcpy(plaintext + done, temporary.data(), length - done);
  }
}

void EncipheredView::Write(std::size_t offset, const std::uint8_t* plaintext, std::size_t length) {
  if (length == 0) return;
  const std::size_t first = static_cast<std::size_t>(RoundDown(offset));
  std::size_t block = first;
  std::size_t done = 0;
  std::array<std::uint8_t, kBlock> temporary;
  if (offset != block || length < kBlock) {
    const std::size_t skip = offset - block;
    done = std::min(kBlock - skip, length);
    cipher_->Decrypt(bytes(block), temporary.data(), kBlock);
    std::memcpy(temporary.data() + skip, plaintext, done);
    cipher_->Encrypt(temporary.data(), bytes(block), kBlock);
    block += kBlock;
  }
  const std::size_t whole = RoundDown(length - done);
  cipher_->Encrypt(plaintext + done, bytes(block), whole);
  done += whole;
  block += whole;
  if (done < length) {
    cipher_->Decrypt(bytes(block), temporary.data(), kBlock);
    std::memcpy(temporary.data(), plaintext + done, length - done);
    cipher_->Encrypt(temporary.data(), bytes(block), kBlock);
    block += kBlock;
  }
  AddToDirtyRange(first, block - first);
  AddToUnsyncedRange(first, block - first);
}

// Adjacent spans, before or behind, grow the range; anything else replaces it after a flush.
// The limit is tested before the addition, so a range may pass it by its last span.
void EncipheredView::AddToDirtyRange(std::size_t start, std::size_t length) {
  if (start + length == dirty_.start && dirty_.length < kDirtyGrowthLimit) {
    dirty_.start = start;
    dirty_.length += length;
  } else if (dirty_.start + dirty_.length == start && dirty_.length < kDirtyGrowthLimit) {
    dirty_.length += length;
  } else {
    // A long write moves on without waiting for each 2 MiB to reach the disk; the syncs wait
    // for everything, through the unsynced range.
    if (dirty_.length > 0) file_.Flush(dirty_.start, dirty_.length, platform::MappedFile::FlushMode::Start);
    dirty_ = {start, length};
  }
}

void EncipheredView::AddToUnsyncedRange(std::size_t start, std::size_t length) {
  if (unsynced_.length == 0) {
    unsynced_ = {start, length};
    return;
  }
  const std::size_t end = std::max(unsynced_.start + unsynced_.length, start + length);
  unsynced_.start = std::min(unsynced_.start, start);
  unsynced_.length = end - unsynced_.start;
}

bool EncipheredView::FlushUnsynced() const {
  return unsynced_.length == 0 || file_.Flush(unsynced_.start, unsynced_.length);
}

bool EncipheredView::FlushWritten() {
  if (!FlushUnsynced()) return false;
  dirty_ = {};
  unsynced_ = {};
  return true;
}

bool EncipheredView::Sync() {
  if (!FlushUnsynced() || !file_.SyncFile()) return false;
  dirty_ = {};
  unsynced_ = {};
  return true;
}

bool EncipheredView::SyncForUnmount() {
  const bool flushed = unsynced_.length > 0 ? FlushUnsynced() : file_.FlushAll();
  // Tried even after a failed flush: whatever did reach the file should reach the disk.
  const bool synced = file_.SyncFile();
  dirty_ = {};
  unsynced_ = {};
  return flushed && synced;
}

}  // namespace cryptdisk
