#include "platform/ui/messages/MessageWire.h"

#include "platform/core/LittleEndian.h"

namespace platform::remote {

namespace {
constexpr std::uint32_t kRequestMagic = 0x4D574E56;  // "VNWM"
}  // namespace

// Request (little-endian): magic u32, delivery u32, window u64, message u32, reserved u32,
// wParam u64, lParam u64.
std::array<std::byte, kRequestSize> Encode(const Request& request) {
  std::array<std::byte, kRequestSize> bytes{};
  Store32(bytes, 0, kRequestMagic);
  Store32(bytes, 4, static_cast<std::uint32_t>(request.delivery));
  Store64(bytes, 8, request.window);
  Store32(bytes, 16, request.message);
  Store64(bytes, 24, request.wParam);
  Store64(bytes, 32, request.lParam);
  return bytes;
}

std::optional<Request> DecodeRequest(std::span<const std::byte> bytes) {
  if (bytes.size() != kRequestSize || Load32(bytes, 0) != kRequestMagic) return std::nullopt;
  const std::uint32_t delivery = Load32(bytes, 4);
  if (delivery < 1 || delivery > 3) return std::nullopt;
  return Request{static_cast<Delivery>(delivery), Load64(bytes, 8), Load32(bytes, 16), Load64(bytes, 24),
                 Load64(bytes, 32)};
}

// Reply: status u32 (1 delivered, 0 no such window), reserved u32, result u64.
std::array<std::byte, kReplySize> Encode(const Reply& reply) {
  std::array<std::byte, kReplySize> bytes{};
  Store32(bytes, 0, reply.delivered ? 1 : 0);
  Store64(bytes, 8, static_cast<std::uint64_t>(reply.result));
  return bytes;
}

std::optional<Reply> DecodeReply(std::span<const std::byte> bytes) {
  if (bytes.size() != kReplySize) return std::nullopt;
  return Reply{Load32(bytes, 0) == 1, static_cast<LRESULT>(Load64(bytes, 8))};
}

}  // namespace platform::remote
