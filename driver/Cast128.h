// The sector cipher: CAST-128 in electronic-codebook form, big-endian block halves.
//
// Stored cards depend on two rules that differ from the textbook cipher and must never change:
// a 10-byte key runs 16 rounds (not 12), and keys shorter than 5 bytes, the empty key included,
// are padded with zero bytes like any other short key.
//
// Everything here is a pure function of its arguments and the constant boxes: any number of
// threads may call it at once, and nothing allocates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace cryptdisk {

inline constexpr std::size_t kCastBlockSize = 8;
inline constexpr std::size_t kCastMaxKeyBytes = 16;

// The 32 words of the schedule: masking subkeys Km1..Km16, then rotation subkeys Kr1..Kr16
// (each 0..31).
struct CastKeySchedule {
  std::array<std::uint32_t, 16> masking{};
  std::array<std::uint32_t, 16> rotation{};
};

// Takes the first min(n, 16) key bytes and zero-fills the rest of the 16.
CastKeySchedule CastSetKey(std::span<const std::uint8_t> key);

// 16 for keys of 10 bytes or more, otherwise 12.
int RoundCount(std::size_t keyLength);

// One 8-byte block with 12 or 16 rounds; `in` and `out` may be the same block.
void CastEncryptBlock(const std::uint8_t* in, std::uint8_t* out, const CastKeySchedule& schedule, int rounds);
void CastDecryptBlock(const std::uint8_t* in, std::uint8_t* out, const CastKeySchedule& schedule, int rounds);

// A key string prepared once: the schedule and its round count. A mounted card keeps one,
// since its key string never changes while it is mounted.
class CastCipher {
 public:
  explicit CastCipher(std::string_view keyString);
  // The schedule is as secret as the key: wiped when the cipher goes, so that an ended mount
  // leaves none of it in freed memory.
  ~CastCipher();
  CastCipher(const CastCipher&) = default;
  CastCipher& operator=(const CastCipher&) = default;

  // Transform the whole blocks of `length` bytes from `in` to `out`, which may be the same
  // buffer or two that do not overlap. A trailing partial block is left alone.
  void Encrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t length) const;
  void Decrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t length) const;

 private:
  CastKeySchedule schedule_;
  int rounds_;
};

// In place, deriving the schedule from the key string on each call. Callers pass whole blocks;
// a trailing partial block is left alone rather than read past the end.
void EncryptBlocks(std::uint8_t* buffer, std::size_t length, std::string_view keyString);
void DecryptBlocks(std::uint8_t* buffer, std::size_t length, std::string_view keyString);

}  // namespace cryptdisk
