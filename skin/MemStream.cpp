/*
 * Reads straight from a caller's block until the first write, when Reserve copies that block into
 * the stream's own vector; from then on writes grow the vector in kGrowth steps. length_ marks the
 * data's end, position_ may pass it after a seek, and Close drops the buffer so every query then
 * answers as for a closed stream.
 */
#include "skin/ByteStream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

CMemStream::CMemStream(const std::uint8_t* data, std::size_t length)
    : given_(data), length_(length), ownsBuffer_(false), capacity_(length) {}

CMemStream::~CMemStream() { Close(); }

void CMemStream::Close() {
  owned_ = {};
  given_ = nullptr;
  ownsBuffer_ = false;
  length_ = position_ = capacity_ = 0;
  open_ = false;
}

std::size_t CMemStream::Read(void* buffer, std::size_t elementSize, std::size_t count) {
  if (!open_ || elementSize == 0 || count == 0 || position_ >= length_) return 0;
  std::size_t wanted = 0;
  // An overflowing request is capped, since the copy is bounded by the bytes left anyway.
  if (__builtin_mul_overflow(elementSize, count, &wanted)) wanted = std::numeric_limits<std::size_t>::max();
  const std::size_t copied = std::min(wanted, length_ - position_);
  std::memcpy(buffer, data() + position_, copied);
  position_ += copied;
  // Only whole elements count, though every copied byte is consumed: with 10 bytes left, Read(buf,
  // 4, 3) copies 10 bytes and answers 2.
  return copied / elementSize;
}

bool CMemStream::Reserve(std::size_t length) {
  try {
    if (!ownsBuffer_) {
      std::vector<std::uint8_t> copy(given_, given_ + length_);
      owned_ = std::move(copy);
      given_ = nullptr;
      ownsBuffer_ = true;
    }
    if (length > capacity_) {
      // Capacity rounds up to a multiple of kGrowth: a need of 5000 bytes reserves 8192.
      capacity_ = (length + kGrowth - 1) / kGrowth * kGrowth;
      owned_.reserve(capacity_);
    }
    // The resize zero-fills the bytes between the old end and the new one.
    if (owned_.size() < length) owned_.resize(length);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

std::size_t CMemStream::Write(const void* buffer, std::size_t elementSize, std::size_t count) {
  std::size_t bytes = 0;
  if (!open_ || elementSize == 0 || count == 0 || __builtin_mul_overflow(elementSize, count, &bytes)) return 0;
  std::size_t end = 0;
  // A gap left by a seek past the end reads as zeros.
  if (__builtin_add_overflow(position_, bytes, &end) || !Reserve(end)) return 0;
  std::memcpy(owned_.data() + position_, buffer, bytes);
  position_ = end;
  length_ = std::max(length_, end);
  // The whole span is written or nothing, so success answers the full count.
  return count;
}

bool CMemStream::Seek(std::int64_t offset, int origin) {
  if (!open_) return false;
  std::int64_t base = 0;
  switch (origin) {
    case 0:
      base = 0;
      break;
    case 1:
      base = static_cast<std::int64_t>(position_);
      break;
    case 2:
      base = static_cast<std::int64_t>(length_);
      break;
    default:
      return false;
  }
  std::int64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target)) return false;
  // A target before the start clamps to 0; one past the end is kept, which PastEnd reports.
  position_ = target < 0 ? 0 : static_cast<std::size_t>(target);
  return true;
}

std::int64_t CMemStream::Tell() const { return open_ ? static_cast<std::int64_t>(position_) : -1; }
std::int64_t CMemStream::Size() const { return open_ ? static_cast<std::int64_t>(length_) : -1; }
bool CMemStream::IsOpen() const { return open_; }
bool CMemStream::AtEnd() const { return !open_ || position_ >= length_; }
int CMemStream::PastEnd() const { return open_ ? (position_ > length_ ? 1 : 0) : -1; }

bool CMemStream::PutByte(std::uint8_t byte) { return Write(&byte, 1, 1) == 1; }

int CMemStream::GetByte() {
  std::uint8_t byte = 0;
  return Read(&byte, 1, 1) == 1 ? byte : -1;
}
