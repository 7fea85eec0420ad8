// Finds secrets a test planted in memory the program frees. While a watch lives, each block
// given back through the global operator delete is searched for the watch's byte patterns;
// every freed block is then cleared, so nothing of it lives on in a later block. Memory that C
// libraries free by themselves (SQLite's, stdio's) is not seen.
//
// One watch at a time; blocks freed on any thread count. Linking this in replaces the global
// operators new and delete of the whole test binary.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace testing_support {

class FreedMemoryWatch {
 public:
  // Up to 4 patterns of 1 to 256 bytes. The test keeps its own copies of them alive until the
  // watch is gone, or their freeing counts too.
  explicit FreedMemoryWatch(std::initializer_list<std::string_view> patterns);
  ~FreedMemoryWatch();
  FreedMemoryWatch(const FreedMemoryWatch&) = delete;
  FreedMemoryWatch& operator=(const FreedMemoryWatch&) = delete;

  // The blocks freed so far that held one of the patterns.
  int hits() const;
};

// The bytes of UTF-16 text as they lie in memory.
std::string BytesOf(std::u16string_view text);

}  // namespace testing_support
