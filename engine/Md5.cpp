/*
 * Computes MD5 incrementally. Update counts the bytes, tops up a 64-byte buffer, runs Transform on
 * each full block and keeps the tail. Finish feeds the padding and the bit length back through
 * Update, so the last Transform calls happen inside it, and then reads the four state words out
 * low byte first. Transform mixes one block into state_ over 64 steps in four rounds. The
 * destructor and Transform wipe the buffered input, the state and the word array.
 */
#include "engine/Md5.h"

#include <algorithm>
#include <bit>

#include "platform/core/Wipe.h"

namespace engine {
namespace {

// floor(|sin(i + 1)| x 2^32), the additive constants of the 64 steps.
constexpr std::array<std::uint32_t, 64> kSine = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Left-rotation amounts, four per round.
constexpr std::array<int, 16> kShift = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

// Little-endian: the bytes 01 02 03 04 give 0x04030201.
std::uint32_t LoadWord(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

}  // namespace

// The RFC 1321 initial chaining values, which Transform updates block by block.
Md5::Md5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

Md5::~Md5() {
  platform::WipeMemory(buffer_.data(), buffer_.size());
  platform::WipeMemory(state_.data(), sizeof state_);
}

void Md5::Transform(const std::uint8_t* block) {
  std::array<std::uint32_t, 16> x{};
  for (std::size_t i = 0; i < 16; ++i) x[i] = LoadWord(block + 4 * i);

  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (std::size_t step = 0; step < 64; ++step) {
    // Steps 0 to 15 are round 0, 16 to 31 round 1, and so on. The round chooses the function, the
    // word order and the shift set.
    const std::size_t round = step / 16;
    std::uint32_t f = 0;
    std::size_t word = 0;
    switch (round) {
      case 0:
        f = (b & c) | (~b & d);
        word = step;
        break;
      case 1:
        f = (b & d) | (c & ~d);
        // Example: step 17 takes word (85 + 1) % 16 = 6.
        word = (5 * step + 1) % 16;
        break;
      case 2:
        f = b ^ c ^ d;
        word = (3 * step + 5) % 16;
        break;
      default:
        f = c ^ (b | ~d);
        word = (7 * step) % 16;
        break;
    }
    const std::uint32_t sum = a + f + kSine[step] + x[word];
    // The registers rotate one place, and only b receives the newly mixed value.
    a = d;
    d = c;
    c = b;
    b = b + std::rotl(sum, kShift[round * 4 + step % 4]);
  }
  // The block's result is added onto the previous state instead of replacing it.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  platform::WipeMemory(x.data(), sizeof x);
}

void Md5::Update(std::span<const std::uint8_t> data) {
  length_ += data.size();
  std::size_t taken = 0;
  // A leftover partial block is completed first. If the new data still does not fill it,
  // everything stays buffered.
  if (buffered_ > 0) {
    const std::size_t fill = std::min(buffer_.size() - buffered_, data.size());
    std::copy_n(data.data(), fill, buffer_.data() + buffered_);
    buffered_ += fill;
    taken = fill;
    if (buffered_ < buffer_.size()) return;
    Transform(buffer_.data());
    buffered_ = 0;
  }
  // Full blocks are transformed straight from the caller's data without being copied.
  for (; data.size() - taken >= 64; taken += 64) Transform(data.data() + taken);
  std::copy(data.begin() + static_cast<std::ptrdiff_t>(taken), data.end(), buffer_.begin());
  // Always less than 64 bytes.
  buffered_ = data.size() - taken;
}

Md5Digest Md5::Finish() {
  // Taken before padding, because the Update calls below also add to length_.
  const std::uint64_t bitLength = length_ * 8;
  // Pad with 0x80 and zeros up to 56 bytes modulo 64, then the bit length, little-endian.
  std::array<std::uint8_t, 64> padding{};
  padding[0] = 0x80;
  // Example: 10 buffered bytes get 46 bytes of padding and then 8 length bytes, one block in all.
  // 60 buffered bytes get 60 bytes of padding, which spills into a second block.
  const std::size_t padLength = buffered_ < 56 ? 56 - buffered_ : 120 - buffered_;
  Update(std::span(padding).first(padLength));
  std::array<std::uint8_t, 8> lengthBytes{};
  for (std::size_t i = 0; i < 8; ++i) lengthBytes[i] = static_cast<std::uint8_t>(bitLength >> (8 * i));
  Update(lengthBytes);

  Md5Digest digest{};
  // Byte i of the digest is byte i % 4 of word i / 4, low byte first.
  for (std::size_t i = 0; i < 16; ++i) digest[i] = static_cast<std::uint8_t>(state_[i / 4] >> (8 * (i % 4)));
  return digest;
}

// One-shot form: a fresh context, a single Update, then Finish.
Md5Digest ComputeMd5(std::span<const std::uint8_t> data) {
  Md5 md5;
  md5.Update(data);
  return md5.Finish();
}

}  // namespace engine
