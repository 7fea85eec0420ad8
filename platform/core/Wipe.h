// Clearing secrets (card keys, passwords, their digests, and every buffer that held one) from
// memory before it is freed or reused, in a way the compiler may not drop as a dead store. The
// one wipe of the system: the engine, the driver, the programs and the password edit use it.
#pragma once

#include <string.h>

#include <cstddef>
#include <optional>

namespace platform {

// Nothing to clear is no call: explicit_bzero takes no null pointer, not even for no bytes, and
// an empty container's data() may be one.
inline void WipeMemory(void* data, std::size_t size) {
  if (size != 0) ::explicit_bzero(data, size);
}

// Clears a container's elements (its size, not its spare capacity).
template <typename Container>
void WipeContents(Container& container) {
  WipeMemory(container.data(), container.size() * sizeof(*container.data()));
}

template <typename Container>
void WipeContents(std::optional<Container>& container) {
  if (container) WipeContents(*container);
}

// Wipes a container when the scope ends, whichever way it ends.
template <typename Container>
class WipeOnExit {
 public:
  explicit WipeOnExit(Container& container) : container_(container) {}
  ~WipeOnExit() { WipeContents(container_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  Container& container_;
};

}  // namespace platform
