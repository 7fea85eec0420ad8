/*
 * Splits a transform between the caller's thread and one helper thread. The caller publishes the
 * whole transfer under the mutex and wakes the helper. Both threads then take 16 KiB pieces until
 * none are left. The caller waits for the helper to finish the piece it holds before clearing the
 * transfer, so no buffer is touched after Encrypt or Decrypt returns.
 */
#include "driver/ParallelCipher.h"

#include <algorithm>

namespace cryptdisk {

ParallelCipher::ParallelCipher(std::string_view keyString)
    : cipher_(keyString), helper_([this] { ServeHelper(); }) {}

ParallelCipher::~ParallelCipher() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  pieceOffered_.notify_one();
  helper_.join();
}

void ParallelCipher::Encrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t length) {
  Transform(Direction::Encrypt, {in, out, length});
}

void ParallelCipher::Decrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t length) {
  Transform(Direction::Decrypt, {in, out, length});
}

// A transfer of one piece or less is not worth waking the helper for.
void ParallelCipher::Transform(Direction direction, Span whole) {
  // For example, 16 KiB or less runs entirely on the caller's thread, while 40 KiB splits into
  // pieces of 16, 16 and 8 KiB.
  if (whole.length <= kPieceBytes) {
    Apply(direction, whole);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    transfer_ = Transfer{direction, whole};
  }
  pieceOffered_.notify_one();
  std::unique_lock lock(mutex_);
  while (const std::optional<Span> piece = TakePieceLocked()) {
    // The lock is released while working, so the helper can take the next piece meanwhile.
    lock.unlock();
    Apply(direction, *piece);
    lock.lock();
  }
  // Every piece is taken; only one the helper is still on can be outstanding.
  helperIdle_.wait(lock, [this] { return !helperBusy_; });
  // Cleared while still holding the lock, so a late wake of the helper finds no transfer and takes
  // nothing.
  transfer_.reset();
}

void ParallelCipher::Apply(Direction direction, const Span& span) const {
  if (direction == Direction::Encrypt) {
    cipher_.Encrypt(span.in, span.out, span.length);
  } else {
    cipher_.Decrypt(span.in, span.out, span.length);
  }
}

// Pieces are whole multiples of the block size, so no block is split between the threads.
std::optional<ParallelCipher::Span> ParallelCipher::TakePieceLocked() {
  if (!transfer_ || transfer_->taken == transfer_->whole.length) return std::nullopt;
  const std::size_t offset = transfer_->taken;
  const std::size_t length = std::min(kPieceBytes, transfer_->whole.length - offset);
  transfer_->taken += length;
  return Span{transfer_->whole.in + offset, transfer_->whole.out + offset, length};
}

void ParallelCipher::ServeHelper() {
  std::unique_lock lock(mutex_);
  for (;;) {
    std::optional<Span> piece;
    // The predicate takes the piece itself, so a wake with nothing left goes back to waiting.
    pieceOffered_.wait(lock, [&] {
      if (stopping_) return true;
      piece = TakePieceLocked();
      return piece.has_value();
    });
    if (stopping_) return;
    const Direction direction = transfer_->direction;
    // Set under the same lock that handed out the piece, so the caller's final wait cannot miss
    // work in progress.
    helperBusy_ = true;
    while (piece) {
      lock.unlock();
      Apply(direction, *piece);
      lock.lock();
      piece = TakePieceLocked();
    }
    helperBusy_ = false;
    helperIdle_.notify_one();
  }
}

}  // namespace cryptdisk
