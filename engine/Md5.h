// MD5 message digest (RFC 1321), the password digest of the key file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace engine {

using Md5Digest = std::array<std::uint8_t, 16>;

// Incremental: Update any number of times, then Finish once. The context wipes its buffered
// input when it is destroyed, as that input may be a password.
class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;

  void Update(std::span<const std::uint8_t> data);
  Md5Digest Finish();

 private:
  void Transform(const std::uint8_t* block);

  std::array<std::uint32_t, 4> state_;
  std::uint64_t length_ = 0;  // bytes seen so far
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
};

Md5Digest ComputeMd5(std::span<const std::uint8_t> data);

}  // namespace engine
