/*
 * Provides conversions between text and byte vectors, length-prefixed frames, and the Mutator and
 * Watchdog used by the fuzz tests. Mutate copies its input, applies one to four damage steps
 * chosen at random, then clips the result to maxSize. Every step draws from the one mt19937_64
 * through Below and Any, so the whole sequence of outputs is fixed by the seed and the order of
 * calls. The Watchdog's constructor starts a thread that wakes every 200 ms and aborts the process
 * once lastPet_ is older than the limit. Pet refreshes that time under the shared mutex, and the
 * destructor sets stopping_ and joins the thread.
 */
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace fuzz_test {

Bytes ToBytes(std::string_view text) {
  Bytes bytes(text.size());
  std::transform(text.begin(), text.end(), bytes.begin(), [](char c) { return static_cast<std::byte>(c); });
  return bytes;
}

std::string ToText(std::span<const std::byte> bytes) {
  std::string text(bytes.size(), '\0');
  std::transform(bytes.begin(), bytes.end(), text.begin(), [](std::byte b) { return static_cast<char>(b); });
  return text;
}

Bytes Frame(std::string_view payload) {
  Bytes frame(4);
  // Only the low 32 bits of the size are written, least significant byte first: a 300-byte payload
  // gives 0x2C 0x01 0x00 0x00.
  for (std::size_t i = 0; i < 4; ++i) frame[i] = static_cast<std::byte>((payload.size() >> (8 * i)) & 0xFF);
  const Bytes body = ToBytes(payload);
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

Mutator::Mutator(std::uint64_t seed, std::vector<std::string> tokens, std::vector<std::size_t> fieldOffsets)
    : random_(seed), tokens_(std::move(tokens)), fieldOffsets_(std::move(fieldOffsets)) {}

std::uint64_t Mutator::Boundary(std::size_t width) {
  // The width is capped at 8 bytes, and it must be at least 1, because a width of 0 gives 0 bits
  // and Below(0) is not allowed.
  const unsigned bits = static_cast<unsigned>(std::min<std::size_t>(width, 8) * 8);
  // A 64-bit field takes ~0 directly, because 1ull << 64 is undefined; width 2 gives all = 0xFFFF.
  const std::uint64_t all = bits >= 64 ? ~0ull : (1ull << bits) - 1;
  // The power stays inside the field: for width 2 it is at most 0x8000. Case 4 with a power of 1
  // gives 0.
  const std::uint64_t power = 1ull << Below(bits);
  switch (Below(8)) {
    case 0: return 0;
    case 1: return 1;
    case 2: return all;
    case 3: return power;
    case 4: return (power - 1) & all;
    case 5: return (power + 1) & all;
    case 6: return (all >> 1) + Below(2);  // the largest signed value and the one past it
    default: return Any() & all;
  }
}

Bytes Mutator::RandomBytes(std::size_t maxSize) {
  // The length runs from 0 to maxSize inclusive, and each byte is the low 8 bits of one draw.
  Bytes bytes(static_cast<std::size_t>(Below(maxSize + 1)));
  for (std::byte& b : bytes) b = static_cast<std::byte>(Any());
  return bytes;
}

void Mutator::FlipBits(Bytes& bytes) {
  if (bytes.empty()) return;
  for (std::uint64_t i = 1 + Below(8); i > 0; --i) {
    // Each of the 1 to 8 flips picks its byte and bit on its own, so two flips of the same bit can
    // cancel.
    bytes[Below(bytes.size())] ^= static_cast<std::byte>(1u << Below(8));
  }
}

void Mutator::SetBytes(Bytes& bytes) {
  if (bytes.empty()) return;
  for (std::uint64_t i = 1 + Below(4); i > 0; --i) bytes[Below(bytes.size())] = static_cast<std::byte>(Any());
}

void Mutator::WriteBoundary(Bytes& bytes) {
  static constexpr std::size_t kWidths[] = {1, 2, 4, 8};
  const std::size_t width = kWidths[Below(std::size(kWidths))];
  if (bytes.size() < width) return;
  std::size_t at = Below(bytes.size() - width + 1);
  // Two times in three a listed field offset replaces the random position. Such an offset is not
  // checked against the size, so the loop below may write only part of the field, or none of it.
  if (!fieldOffsets_.empty() && Below(3) != 0) at = fieldOffsets_[Below(fieldOffsets_.size())];
  const std::uint64_t value = Boundary(width);
  // Writes little-endian: width 4 with the all-ones value at offset 0 gives FF FF FF FF, a 4 GiB
  // length header.
  for (std::size_t i = 0; i < width && at + i < bytes.size(); ++i) {
    bytes[at + i] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
  }
}

void Mutator::Truncate(Bytes& bytes) {
  if (bytes.empty()) return;
  // Often just short of whole: one byte missing is the likeliest overread.
  const std::size_t keep = Below(2) == 0 ? bytes.size() - 1 - Below(std::min<std::size_t>(bytes.size(), 4))
                                         : Below(bytes.size());
  // Never keeps the whole input. Half the time 1 to 4 bytes are dropped, so a 10-byte input keeps
  // 6 to 9 bytes; otherwise it keeps 0 to size-1. A 1-byte input always becomes empty.
  bytes.resize(keep);
}

void Mutator::Extend(Bytes& bytes, std::size_t maxSize) {
  if (bytes.size() >= maxSize) return;
  // Adds 0 to min(room, 600) bytes. Repeated bytes are copied only from the part that existed
  // before, below `from`.
  const std::size_t extra = Below(std::min<std::size_t>(maxSize - bytes.size(), 600) + 1);
  const bool repeat = !bytes.empty() && Below(2) == 0;
  const std::size_t from = bytes.size();
  for (std::size_t i = 0; i < extra; ++i) {
    bytes.push_back(repeat ? bytes[Below(from)] : static_cast<std::byte>(Any()));
  }
}

void Mutator::Splice(Bytes& bytes, const std::vector<Bytes>& corpus) {
  if (corpus.empty()) return;
  const Bytes& other = corpus[Below(corpus.size())];
  // The cut may equal the size, which keeps every byte; the start may equal other.size(), which
  // appends nothing.
  const std::size_t cut = Below(bytes.size() + 1);
  const std::size_t from = Below(other.size() + 1);
  bytes.resize(cut);
  bytes.insert(bytes.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
}

void Mutator::InsertOrDelete(Bytes& bytes) {
  const std::size_t at = Below(bytes.size() + 1);
  // If the position is at the end, the step always inserts.
  if (Below(2) == 0 && at < bytes.size()) {
    const std::size_t count = 1 + Below(std::min<std::size_t>(bytes.size() - at, 16));
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
    return;
  }
  // Each byte of the 1 to 16 inserted is either one shared fill byte or a fresh random byte, so
  // runs of a repeated value are common.
  Bytes run(1 + Below(16));
  const std::byte fill = static_cast<std::byte>(Any());
  for (std::byte& b : run) b = Below(2) == 0 ? fill : static_cast<std::byte>(Any());
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
}

void Mutator::PlaceToken(Bytes& bytes) {
  // With no tokens, this falls back to a plain insert or delete.
  if (tokens_.empty()) return InsertOrDelete(bytes);
  const Bytes token = ToBytes(tokens_[Below(tokens_.size())]);
  const std::size_t at = Below(bytes.size() + 1);
  if (Below(2) == 0) {
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), token.begin(), token.end());
    return;
  }
  // An overwrite that runs past the end appends the rest of the token, so the input can grow by up
  // to the token's length.
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (at + i < bytes.size()) {
      bytes[at + i] = token[i];
    } else {
      bytes.push_back(token[i]);
    }
  }
}

Bytes Mutator::Mutate(const Bytes& input, const std::vector<Bytes>& corpus, std::size_t maxSize) {
  Bytes bytes = input;
  for (std::uint64_t i = 1 + Below(4); i > 0; --i) {
    // Boundary writes and token placement each get 2 chances in 10; each other step gets 1 in 10.
    switch (Below(10)) {
      case 0: FlipBits(bytes); break;
      case 1: SetBytes(bytes); break;
      case 2: case 3: WriteBoundary(bytes); break;
      case 4: Truncate(bytes); break;
      case 5: Extend(bytes, maxSize); break;
      case 6: Splice(bytes, corpus); break;
      case 7: InsertOrDelete(bytes); break;
      default: PlaceToken(bytes); break;
    }
  }
  // Extend, Splice, InsertOrDelete and PlaceToken can all grow the bytes, so the limit is enforced
  // only here, at the end.
  if (bytes.size() > maxSize) bytes.resize(maxSize);
  return bytes;
}

// The thread starts inside the member initialiser. The header declares thread_ last, so the mutex
// and the guarded fields exist before Watch runs.
Watchdog::Watchdog(std::chrono::seconds limit) : thread_([this, limit] { Watch(limit); }) {}

Watchdog::~Watchdog() {
  {
    std::lock_guard lock(mutex_);
    // stopping_ is set under the lock, so Watch cannot check it and then sleep through the notify.
    stopping_ = true;
  }
  woken_.notify_all();
  thread_.join();
}

void Watchdog::Pet(const char* what, int round) {
  std::lock_guard lock(mutex_);
  what_ = what;
  round_ = round;
  lastPet_ = std::chrono::steady_clock::now();
}

void Watchdog::Watch(std::chrono::seconds limit) {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // Waits at most 200 ms, so a hang is reported within about limit + 200 ms. A spurious wakeup
    // only repeats the check.
    woken_.wait_for(lock, std::chrono::milliseconds(200));
    // lastPet_ starts at construction, so time before the first Pet counts against the limit too.
    if (!stopping_ && std::chrono::steady_clock::now() - lastPet_ > limit) {
      std::fprintf(stderr, "%s: round %d has not finished in %lld s: a hang\n", what_, round_,
                   static_cast<long long>(limit.count()));
      // abort ends the whole process, including a round blocked in another call, which no
      // exception or return could interrupt.
      std::abort();
    }
  }
}

}  // namespace fuzz_test
