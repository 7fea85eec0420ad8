/*
 * Turns key strings into round keys and enciphers 8-byte sectors blocks with 12 or 16 rounds.
 * CastSetKey runs the S5–S8 key schedule over at most 16 key bytes, and RoundCount picks the round
 * count from the key length. CastCipher keeps both for a mount, while EncryptBlocks and
 * DecryptBlocks build them anew on each call. Either way, Transform chooses the round count at run
 * time, and TransformBlocks runs four blocks side by side before finishing the rest one at a time.
 * Blocks are read as two big-endian words and written back with the halves swapped, so decryption
 * is the same rounds taken in reverse order.
 */
#include "driver/Cast128.h"

#include <string.h>  // explicit_bzero

#include <algorithm>
#include <bit>
#include <cstring>

#include "driver/CastSBoxes.h"

namespace cryptdisk {
namespace {

using Key16 = std::array<std::uint8_t, 16>;

// memcpy reads the four bytes without assuming alignment, and little-endian hosts swap them, so
// bytes 01 02 03 04 give 0x01020304 on any host.
std::uint32_t LoadBigEndian(const std::uint8_t* bytes) {
  std::uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap32(word);
  return word;
}

// The inverse of LoadBigEndian: 0x01020304 is stored as bytes 01 02 03 04.
void StoreBigEndian(std::uint8_t* bytes, std::uint32_t word) {
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap32(word);
  std::memcpy(bytes, &word, sizeof word);
}

// --- Key schedule -------------------------------------------------------------------------

std::uint32_t S5(std::uint8_t i) { return kCastS5[i]; }
std::uint32_t S6(std::uint8_t i) { return kCastS6[i]; }
std::uint32_t S7(std::uint8_t i) { return kCastS7[i]; }
std::uint32_t S8(std::uint8_t i) { return kCastS8[i]; }

// The schedule alternates between two 16-byte states, x (from the key) and z.
void ZFromX(const Key16& x, Key16& z) {
  // The second line reads z[0..3], which the first line has just written, so these lines must run
  // in this order, and z must be a different array from x.
  StoreBigEndian(&z[0], LoadBigEndian(&x[0]) ^ S5(x[13]) ^ S6(x[15]) ^ S7(x[12]) ^ S8(x[14]) ^ S7(x[8]));
  StoreBigEndian(&z[4], LoadBigEndian(&x[8]) ^ S5(z[0]) ^ S6(z[2]) ^ S7(z[1]) ^ S8(z[3]) ^ S8(x[10]));
  StoreBigEndian(&z[8], LoadBigEndian(&x[12]) ^ S5(z[7]) ^ S6(z[6]) ^ S7(z[5]) ^ S8(z[4]) ^ S5(x[9]));
  StoreBigEndian(&z[12], LoadBigEndian(&x[4]) ^ S5(z[10]) ^ S6(z[9]) ^ S7(z[11]) ^ S8(z[8]) ^ S6(x[11]));
}

// Mirrors ZFromX: x[0..3] written by the first line feed the next three, so the order is fixed and
// x must not alias z.
void XFromZ(const Key16& z, Key16& x) {
  StoreBigEndian(&x[0], LoadBigEndian(&z[8]) ^ S5(z[5]) ^ S6(z[7]) ^ S7(z[4]) ^ S8(z[6]) ^ S7(z[0]));
  StoreBigEndian(&x[4], LoadBigEndian(&z[0]) ^ S5(x[0]) ^ S6(x[2]) ^ S7(x[1]) ^ S8(x[3]) ^ S8(z[2]));
  StoreBigEndian(&x[8], LoadBigEndian(&z[4]) ^ S5(x[7]) ^ S6(x[6]) ^ S7(x[5]) ^ S8(x[4]) ^ S5(z[1]));
  StoreBigEndian(&x[12], LoadBigEndian(&z[12]) ^ S5(x[10]) ^ S6(x[9]) ^ S7(x[11]) ^ S8(x[8]) ^ S6(z[3]));
}

// Four subkeys come from each state: the first four box lookups follow one of two patterns,
// the fifth lookup's byte differs from group to group.
using FifthBytes = std::array<std::uint8_t, 4>;

// Writes k[0..3]; f gives each subkey's fifth byte, so with kFifthOfFirst k[0] also takes S5(t[2])
// and k[3] takes S8(t[12]).
void DrawSubkeysA(const Key16& t, const FifthBytes& f, std::uint32_t* k) {
  k[0] = S5(t[8]) ^ S6(t[9]) ^ S7(t[7]) ^ S8(t[6]) ^ S5(t[f[0]]);
  k[1] = S5(t[10]) ^ S6(t[11]) ^ S7(t[5]) ^ S8(t[4]) ^ S6(t[f[1]]);
  k[2] = S5(t[12]) ^ S6(t[13]) ^ S7(t[3]) ^ S8(t[2]) ^ S7(t[f[2]]);
  k[3] = S5(t[14]) ^ S6(t[15]) ^ S7(t[1]) ^ S8(t[0]) ^ S8(t[f[3]]);
}

// The second pattern reads the state bytes in a different order; the fifth lookups work as in
// DrawSubkeysA.
void DrawSubkeysB(const Key16& t, const FifthBytes& f, std::uint32_t* k) {
  k[0] = S5(t[3]) ^ S6(t[2]) ^ S7(t[12]) ^ S8(t[13]) ^ S5(t[f[0]]);
  k[1] = S5(t[1]) ^ S6(t[0]) ^ S7(t[14]) ^ S8(t[15]) ^ S6(t[f[1]]);
  k[2] = S5(t[7]) ^ S6(t[6]) ^ S7(t[8]) ^ S8(t[9]) ^ S7(t[f[2]]);
  k[3] = S5(t[5]) ^ S6(t[4]) ^ S7(t[10]) ^ S8(t[11]) ^ S8(t[f[3]]);
}

// One table per group of four subkeys. The same four tables serve both passes of CastSetKey.
constexpr FifthBytes kFifthOfFirst = {2, 6, 9, 12};
constexpr FifthBytes kFifthOfSecond = {8, 13, 3, 7};
constexpr FifthBytes kFifthOfThird = {9, 12, 2, 6};
constexpr FifthBytes kFifthOfFourth = {3, 7, 8, 13};

// --- Rounds -------------------------------------------------------------------------------

template <int Type>
[[gnu::always_inline]] inline std::uint32_t RoundFunction(std::uint32_t data, std::uint32_t km, int kr) {
  std::uint32_t i;
  // Only one of these three lines is compiled, and ApplyRound passes only types 1 to 3, so i is
  // always set. A rotation of 0 leaves the sum unchanged.
  if constexpr (Type == 1) i = std::rotl(km + data, kr);
  if constexpr (Type == 2) i = std::rotl(km ^ data, kr);
  if constexpr (Type == 3) i = std::rotl(km - data, kr);
  // The rotated word is split into bytes, high byte first, and each byte indexes one of S1 to S4.
  const std::uint32_t a = kCastS1[i >> 24];
  const std::uint32_t b = kCastS2[(i >> 16) & 0xFF];
  const std::uint32_t c = kCastS3[(i >> 8) & 0xFF];
  const std::uint32_t d = kCastS4[i & 0xFF];
  if constexpr (Type == 1) return ((a ^ b) - c) + d;
  if constexpr (Type == 2) return ((a - b) + c) ^ d;
  if constexpr (Type == 3) return ((a + b) ^ c) - d;
}

// Round number `round` (1-based) applied to `lanes` independent blocks at once, so that the
// table loads of one block overlap the dependency chain of another.
template <int Lanes, int Round>
[[gnu::always_inline]] inline void ApplyRound(std::uint32_t (&target)[Lanes], const std::uint32_t (&source)[Lanes],
                                              const CastKeySchedule& schedule) {
  // Round types cycle 1, 2, 3: round 1 gives type 1, round 12 gives (11 % 3) + 1 = 3, and round 16
  // gives type 1 again.
  constexpr int kType = (Round - 1) % 3 + 1;
  const std::uint32_t km = schedule.masking[Round - 1];
  const int kr = static_cast<int>(schedule.rotation[Round - 1]);
#pragma GCC unroll 8
  // Each lane XORs the round function of its other half into its target half; lanes are
  // independent of each other.
  for (int lane = 0; lane < Lanes; ++lane) target[lane] ^= RoundFunction<kType>(source[lane], km, kr);
}

// Each round swaps the roles of the halves; with an even round count the left half ends in
// `left` again. Output order is right half, then left half.
template <int Lanes, int Rounds>
[[gnu::always_inline]] inline void EncryptLanes(std::uint32_t (&left)[Lanes], std::uint32_t (&right)[Lanes],
                                                const CastKeySchedule& s) {
  ApplyRound<Lanes, 1>(left, right, s);
  ApplyRound<Lanes, 2>(right, left, s);
  ApplyRound<Lanes, 3>(left, right, s);
  ApplyRound<Lanes, 4>(right, left, s);
  ApplyRound<Lanes, 5>(left, right, s);
  ApplyRound<Lanes, 6>(right, left, s);
  ApplyRound<Lanes, 7>(left, right, s);
  ApplyRound<Lanes, 8>(right, left, s);
  ApplyRound<Lanes, 9>(left, right, s);
  ApplyRound<Lanes, 10>(right, left, s);
  ApplyRound<Lanes, 11>(left, right, s);
  ApplyRound<Lanes, 12>(right, left, s);
  // With 12 rounds, schedule entries 13 to 16 are computed but never read.
  if constexpr (Rounds == 16) {
    ApplyRound<Lanes, 13>(left, right, s);
    ApplyRound<Lanes, 14>(right, left, s);
    ApplyRound<Lanes, 15>(left, right, s);
    ApplyRound<Lanes, 16>(right, left, s);
  }
}

template <int Lanes, int Rounds>
[[gnu::always_inline]] inline void DecryptLanes(std::uint32_t (&left)[Lanes], std::uint32_t (&right)[Lanes],
                                                const CastKeySchedule& s) {
  // TransformLanes stores the halves swapped, so after loading, left holds the half that the last
  // encryption round changed. XORing F16 of right into it undoes that round, and the alternation
  // continues back to round 1.
  if constexpr (Rounds == 16) {
    ApplyRound<Lanes, 16>(left, right, s);
    ApplyRound<Lanes, 15>(right, left, s);
    ApplyRound<Lanes, 14>(left, right, s);
    ApplyRound<Lanes, 13>(right, left, s);
  }
  ApplyRound<Lanes, 12>(left, right, s);
  ApplyRound<Lanes, 11>(right, left, s);
  ApplyRound<Lanes, 10>(left, right, s);
  ApplyRound<Lanes, 9>(right, left, s);
  ApplyRound<Lanes, 8>(left, right, s);
  ApplyRound<Lanes, 7>(right, left, s);
  ApplyRound<Lanes, 6>(left, right, s);
  ApplyRound<Lanes, 5>(right, left, s);
  ApplyRound<Lanes, 4>(left, right, s);
  ApplyRound<Lanes, 3>(right, left, s);
  ApplyRound<Lanes, 2>(left, right, s);
  ApplyRound<Lanes, 1>(right, left, s);
}

enum class Direction { Encrypt, Decrypt };

template <Direction Dir, int Lanes, int Rounds>
[[gnu::always_inline]] inline void TransformLanes(const std::uint8_t* in, std::uint8_t* out,
                                                  const CastKeySchedule& schedule) {
  std::uint32_t left[Lanes];
  std::uint32_t right[Lanes];
#pragma GCC unroll 8
  for (int lane = 0; lane < Lanes; ++lane) {
    // Lane n covers bytes 8n to 8n+7 of the run; its first four bytes form the left half.
    left[lane] = LoadBigEndian(in + kCastBlockSize * lane);
    right[lane] = LoadBigEndian(in + kCastBlockSize * lane + 4);
  }
  if constexpr (Dir == Direction::Encrypt) {
    EncryptLanes<Lanes, Rounds>(left, right, schedule);
  } else {
    DecryptLanes<Lanes, Rounds>(left, right, schedule);
  }
#pragma GCC unroll 8
  // Every lane was loaded before this first store, which is why in and out may be the same buffer.
  for (int lane = 0; lane < Lanes; ++lane) {
    // Right is stored first; this swap is what lets DecryptLanes undo the rounds by order alone.
    StoreBigEndian(out + kCastBlockSize * lane, right[lane]);
    StoreBigEndian(out + kCastBlockSize * lane + 4, left[lane]);
  }
}

// Four blocks in flight hide most of the table-load latency without spilling registers.
constexpr int kLanes = 4;

template <Direction Dir, int Rounds>
void TransformBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                     const CastKeySchedule& schedule) {
  std::size_t block = 0;
  // With 11 blocks, this loop covers blocks 0 to 7 in two passes of four, and the next loop
  // handles blocks 8, 9 and 10 singly.
  for (; block + kLanes <= blocks; block += kLanes) {
    TransformLanes<Dir, kLanes, Rounds>(in + block * kCastBlockSize, out + block * kCastBlockSize, schedule);
  }
  for (; block < blocks; ++block) {
    TransformLanes<Dir, 1, Rounds>(in + block * kCastBlockSize, out + block * kCastBlockSize, schedule);
  }
}

template <Direction Dir>
void Transform(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks, const CastKeySchedule& schedule,
               int rounds) {
  // Any round count other than 16 runs 12 rounds.
  if (rounds == 16) {
    TransformBlocks<Dir, 16>(in, out, blocks, schedule);
  } else {
    TransformBlocks<Dir, 12>(in, out, blocks, schedule);
  }
}

// Views the string's chars as bytes without copying, so the span is valid only while the string's
// storage lives.
std::span<const std::uint8_t> KeyBytes(std::string_view keyString) {
  return {reinterpret_cast<const std::uint8_t*>(keyString.data()), keyString.size()};
}

}  // namespace

CastKeySchedule CastSetKey(std::span<const std::uint8_t> key) {
  // x starts as the key padded with zeros: a 5-byte key fills x[0..4] and leaves x[5..15] at 0,
  // and bytes past the sixteenth are ignored.
  Key16 x{};
  std::copy_n(key.begin(), std::min(key.size(), kCastMaxKeyBytes), x.begin());
  Key16 z{};
  std::array<std::uint32_t, 32> k{};
  // The body runs twice. Group 0 fills k[0..15], the masking subkeys; group 4 fills k[16..31], the
  // rotation subkeys. The x and z states carry over from the first pass into the second.
  for (int group = 0; group < 8; group += 4) {
    std::uint32_t* keys = &k[static_cast<std::size_t>(group) * 4];
    ZFromX(x, z);
    DrawSubkeysA(z, kFifthOfFirst, keys);
    XFromZ(z, x);
    DrawSubkeysB(x, kFifthOfSecond, keys + 4);
    ZFromX(x, z);
    DrawSubkeysB(z, kFifthOfThird, keys + 8);
    XFromZ(z, x);
    DrawSubkeysA(x, kFifthOfFourth, keys + 12);
  }
  CastKeySchedule schedule;
  for (std::size_t i = 0; i < 16; ++i) {
    schedule.masking[i] = k[i];
    // Only the low five bits are kept, so each rotation lies in 0..31.
    schedule.rotation[i] = k[16 + i] & 31;
  }
  return schedule;
}

// A 10-byte key gets 16 rounds and a 9-byte key gets 12.
int RoundCount(std::size_t keyLength) { return keyLength >= 10 ? 16 : 12; }

// One block, so TransformBlocks skips the four-lane loop and takes the single-lane one.
void CastEncryptBlock(const std::uint8_t* in, std::uint8_t* out, const CastKeySchedule& schedule, int rounds) {
  Transform<Direction::Encrypt>(in, out, 1, schedule, rounds);
}

void CastDecryptBlock(const std::uint8_t* in, std::uint8_t* out, const CastKeySchedule& schedule, int rounds) {
  Transform<Direction::Decrypt>(in, out, 1, schedule, rounds);
}

// The round count follows the string's full length, even past 16 bytes, while the schedule uses at
// most the first 16.
CastCipher::CastCipher(std::string_view keyString)
    : schedule_(CastSetKey(KeyBytes(keyString))), rounds_(RoundCount(keyString.size())) {}

// explicit_bzero keeps the wipe from being dropped as a store to an object about to be destroyed.
CastCipher::~CastCipher() { ::explicit_bzero(&schedule_, sizeof schedule_); }

// Dividing by 8 drops a trailing partial block: 20 bytes transform blocks 0 and 1 and leave bytes
// 16 to 19 unchanged.
void CastCipher::Encrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t length) const {
  Transform<Direction::Encrypt>(in, out, length / kCastBlockSize, schedule_, rounds_);
}

void CastCipher::Decrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t length) const {
  Transform<Direction::Decrypt>(in, out, length / kCastBlockSize, schedule_, rounds_);
}

// The temporary cipher builds the schedule, transforms the buffer in place, and wipes the schedule
// when it is destroyed at the end of the statement.
void EncryptBlocks(std::uint8_t* buffer, std::size_t length, std::string_view keyString) {
  CastCipher(keyString).Encrypt(buffer, buffer, length);
}

void DecryptBlocks(std::uint8_t* buffer, std::size_t length, std::string_view keyString) {
  CastCipher(keyString).Decrypt(buffer, buffer, length);
}

}  // namespace cryptdisk
