// Clearing secrets (card keys, passwords, their digests) from memory in a way the compiler may
// not drop as a dead store.
#pragma once

#include <string.h>

#include <cstddef>

namespace engine {

inline void WipeMemory(void* data, std::size_t size) { ::explicit_bzero(data, size); }

template <typename Container>
void WipeContents(Container& container) {
  WipeMemory(container.data(), container.size() * sizeof(*container.data()));
}

}  // namespace engine
