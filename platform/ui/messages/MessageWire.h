// The bytes of one message between programs and of its reply: a request per connection on the
// receiving program's socket, one reply back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/ui/window/WindowTypes.h"

namespace platform::remote {

enum class Delivery : std::uint32_t {
  Send = 1,    // wait for the procedure's result
  Notify = 2,  // send without waiting
  Post = 3,    // into the receiver's posted queue
};

// window 0: every top-level window of the receiving program.
inline constexpr std::uint64_t kAllTopLevels = 0;

struct Request {
  Delivery delivery = Delivery::Post;
  std::uint64_t window = 0;
  UINT message = 0;
  std::uint64_t wParam = 0;
  std::uint64_t lParam = 0;
};

struct Reply {
  bool delivered = false;  // false: no such window
  LRESULT result = 0;
};

inline constexpr std::size_t kRequestSize = 40;
inline constexpr std::size_t kReplySize = 16;

std::array<std::byte, kRequestSize> Encode(const Request& request);
std::optional<Request> DecodeRequest(std::span<const std::byte> bytes);

std::array<std::byte, kReplySize> Encode(const Reply& reply);
std::optional<Reply> DecodeReply(std::span<const std::byte> bytes);

}  // namespace platform::remote
