/*
 * Replaces the global operator new and delete so freed blocks can be scanned for up to four byte
 * patterns while a FreedMemoryWatch is alive. Blocks come from malloc. On release each one is
 * searched for the watched patterns, a match raises the hit count, and the block is then zeroed
 * and freed. The watch object fills the shared state first and switches it on last, and only one
 * may be active at a time.
 */
#include "tests/engine/FreedMemoryWatch.h"

#include <malloc.h>
#include <string.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace testing_support {
namespace {

constexpr std::size_t kMaxPatterns = 4;
constexpr std::size_t kMaxPatternBytes = 256;

// The replaced operator delete reaches the watch only through this.
struct WatchState {
  std::atomic<bool> active{false};
  std::atomic<int> hits{0};
  // Written only while no watch is active.
  std::array<std::array<char, kMaxPatternBytes>, kMaxPatterns> patterns{};
  std::array<std::size_t, kMaxPatterns> lengths{};
  std::size_t count = 0;
};
// constinit makes the state ready before any dynamic initialization, so allocations made during
// static startup find it valid.
constinit WatchState gWatch;

bool HoldsAPattern(const void* block, std::size_t size) {
  for (std::size_t i = 0; i < gWatch.count; ++i) {
    if (::memmem(block, size, gWatch.patterns[i].data(), gWatch.lengths[i]) != nullptr) return true;
  }
  return false;
}

void Release(void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
  // The acquire load pairs with the constructor's release store, so a delete that sees the watch
  // active also sees its patterns.
  if (gWatch.active.load(std::memory_order_acquire) && HoldsAPattern(block, size)) ++gWatch.hits;
  ::explicit_bzero(block, size);
  std::free(block);
}

void Release(void* block) noexcept {
  // With no size given, the block's whole usable size is scanned, which can exceed what was
  // requested.
  if (block != nullptr) Release(block, ::malloc_usable_size(block));
}

// Blocks come from malloc because Release gives them back to free: a runtime that tells the
// two apart (AddressSanitizer does) then sees each block freed the way it was taken.
void* Acquire(std::size_t size) {
  for (;;) {
    // A 0-byte request takes 1 so each call returns a distinct block; on failure the new handler
    // runs and the loop retries, throwing bad_alloc when no handler is installed.
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* AcquireOrNull(std::size_t size) noexcept {
  try {
    return Acquire(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

FreedMemoryWatch::FreedMemoryWatch(std::initializer_list<std::string_view> patterns) {
  if (gWatch.active.load() || patterns.size() == 0 || patterns.size() > kMaxPatterns) {
    throw std::logic_error("one watch at a time, with 1 to 4 patterns");
  }
  // Reset before copying; a pattern that throws part way leaves the watch inactive.
  gWatch.count = 0;
  for (std::string_view pattern : patterns) {
    if (pattern.empty() || pattern.size() > kMaxPatternBytes) throw std::logic_error("a pattern of 1 to 256 bytes");
    std::copy(pattern.begin(), pattern.end(), gWatch.patterns[gWatch.count].begin());
    gWatch.lengths[gWatch.count++] = pattern.size();
  }
  gWatch.hits = 0;
  // Switched on only after the patterns, lengths and hit count are in place.
  gWatch.active.store(true, std::memory_order_release);
}

FreedMemoryWatch::~FreedMemoryWatch() { gWatch.active.store(false, std::memory_order_release); }

int FreedMemoryWatch::hits() const { return gWatch.hits.load(); }

std::string BytesOf(std::u16string_view text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

}  // namespace testing_support

void* operator new(std::size_t size) { return testing_support::Acquire(size); }
void* operator new[](std::size_t size) { return testing_support::Acquire(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return testing_support::AcquireOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return testing_support::AcquireOrNull(size); }
void operator delete(void* block) noexcept { testing_support::Release(block); }
void operator delete[](void* block) noexcept { testing_support::Release(block); }
void operator delete(void* block, std::size_t size) noexcept { testing_support::Release(block, size); }
void operator delete[](void* block, std::size_t size) noexcept { testing_support::Release(block, size); }
void operator delete(void* block, const std::nothrow_t&) noexcept { testing_support::Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { testing_support::Release(block); }
