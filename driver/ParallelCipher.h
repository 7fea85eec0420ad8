// A mounted card's cipher, spread over two threads for large transfers. The caller's thread and
// one helper thread, owned by this object, take pieces of the buffer in turn until none is
// left, so a read of 128 KiB takes about half its time when the second core is free, and no
// longer than on one thread when it is not: the caller never waits for a piece that the helper
// has not started.
//
// One transfer at a time (the disk context's lock serialises them); the helper only ever works
// inside a transfer, so the buffers need to live only until Encrypt or Decrypt returns.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "driver/Cast128.h"

namespace cryptdisk {

class ParallelCipher {
 public:
  // The share one thread takes at a time: small enough that the two threads end close
  // together, large enough that taking it costs nothing next to transforming it.
  static constexpr std::size_t kPieceBytes = 16 * 1024;

  // Starts the helper thread.
  explicit ParallelCipher(std::string_view keyString);
  // Stops the helper thread and waits for it.
  ~ParallelCipher();
  ParallelCipher(const ParallelCipher&) = delete;
  ParallelCipher& operator=(const ParallelCipher&) = delete;

  // As CastCipher: whole blocks of `length` bytes from `in` to `out`, the same buffer or two
  // that do not overlap; a trailing partial block is left alone.
  void Encrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t length);
  void Decrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t length);

 private:
  enum class Direction { Encrypt, Decrypt };
  struct Span {
    const std::uint8_t* in;
    std::uint8_t* out;
    std::size_t length;
  };
  struct Transfer {
    Direction direction;
    Span whole;
    std::size_t taken = 0;  // bytes handed to a thread so far
  };

  void Transform(Direction direction, Span whole);
  void Apply(Direction direction, const Span& span) const;
  // The next piece of the transfer, if any is left; the caller holds mutex_.
  std::optional<Span> TakePieceLocked();
  void ServeHelper();

  const CastCipher cipher_;

  std::mutex mutex_;
  std::condition_variable pieceOffered_;   // to the helper: a transfer began, or stop
  std::condition_variable helperIdle_;     // to the caller: the helper finished its piece
  std::optional<Transfer> transfer_;       // guarded by mutex_; set while a transfer runs
  bool helperBusy_ = false;                // guarded by mutex_
  bool stopping_ = false;                  // guarded by mutex_
  std::thread helper_;                     // last: it starts once everything above exists
};

}  // namespace cryptdisk
