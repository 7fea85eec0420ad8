// What the parser fuzz tests share: a seeded mutator of byte strings and a watchdog that ends
// the binary when one round hangs.
//
// Rounds are counted, never timed, and every random choice comes from the seed, so a run
// covers the same inputs on any machine and a failing round can be replayed from its number.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fuzz_test {

using Bytes = std::vector<std::byte>;

Bytes ToBytes(std::string_view text);
std::string ToText(std::span<const std::byte> bytes);
// The payload behind the device host's frame header: its length, 4 bytes little-endian.
Bytes Frame(std::string_view payload);

class Mutator {
 public:
  // `tokens` are pieces of the format's own syntax (separators, keywords, escapes) that the
  // text mutations insert and overwrite with; `fieldOffsets` are offsets of numeric fields
  // that boundary numbers are written to more often than elsewhere.
  explicit Mutator(std::uint64_t seed, std::vector<std::string> tokens = {},
                   std::vector<std::size_t> fieldOffsets = {});

  // One to four damages of `input`, some of them taking bytes of another corpus entry; the
  // result is at most `maxSize` bytes.
  Bytes Mutate(const Bytes& input, const std::vector<Bytes>& corpus, std::size_t maxSize);
  // Bytes of any value, of a length up to maxSize.
  Bytes RandomBytes(std::size_t maxSize);

  // Below `limit` (which must not be 0).
  std::uint64_t Below(std::uint64_t limit) { return random_() % limit; }
  std::uint64_t Any() { return random_(); }
  // 0, 1, all ones, a power of two, one either side of a power of two, or anything, in a
  // field of `width` bytes.
  std::uint64_t Boundary(std::size_t width);

 private:
  void FlipBits(Bytes& bytes);
  void SetBytes(Bytes& bytes);
  void WriteBoundary(Bytes& bytes);
  void Truncate(Bytes& bytes);
  void Extend(Bytes& bytes, std::size_t maxSize);
  void Splice(Bytes& bytes, const std::vector<Bytes>& corpus);
  void InsertOrDelete(Bytes& bytes);
  void PlaceToken(Bytes& bytes);

  std::mt19937_64 random_;
  std::vector<std::string> tokens_;
  std::vector<std::size_t> fieldOffsets_;
};

// Ends the process with a message when Pet() is not called within `limit`: a round that hangs.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  void Pet(const char* what, int round);

 private:
  void Watch(std::chrono::seconds limit);

  std::mutex mutex_;
  std::condition_variable woken_;
  bool stopping_ = false;        // guarded by mutex_
  const char* what_ = "";        // guarded by mutex_
  int round_ = 0;                // guarded by mutex_
  std::chrono::steady_clock::time_point lastPet_ = std::chrono::steady_clock::now();  // guarded by mutex_
  std::thread thread_;  // last: starts once the fields above exist
};

}  // namespace fuzz_test
