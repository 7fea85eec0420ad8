/*
 * Encodes and decodes standard base64 with '=' padding, three bytes to four characters. Decoding
 * looks up each character in a 256-entry table built at compile time from the alphabet. Every byte
 * outside the alphabet holds kNotBase64 there, so one lookup both checks and decodes.
 */
#include "platform/devhost/Base64.h"

#include <array>
#include <cstdint>

namespace platform {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kNotBase64 = 0xFF;

constexpr std::array<std::uint8_t, 256> MakeDecodeTable() {
  std::array<std::uint8_t, 256> table{};
  for (auto& value : table) value = kNotBase64;
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}

constexpr std::array<std::uint8_t, 256> kDecodeTable = MakeDecodeTable();

}  // namespace

std::string EncodeBase64(std::span<const std::byte> bytes) {
  std::string text;
  // Every started group of three bytes takes four characters: 5 bytes give (5+2)/3*4 = 8.
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t left = bytes.size() - at;
    std::uint32_t group = std::to_integer<std::uint32_t>(bytes[at]) << 16;
    if (left > 1) group |= std::to_integer<std::uint32_t>(bytes[at + 1]) << 8;
    if (left > 2) group |= std::to_integer<std::uint32_t>(bytes[at + 2]);
    text += kAlphabet[(group >> 18) & 63];
    text += kAlphabet[(group >> 12) & 63];
    // A last group of one byte ends in "==", one of two bytes in a single "=".
    text += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    text += left > 2 ? kAlphabet[group & 63] : '=';
  }
  return text;
}

std::optional<std::vector<std::byte>> DecodeBase64(std::string_view text) {
  // Empty text passes and decodes to no bytes.
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::byte> bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    // Only the last group is checked for padding; an '=' anywhere earlier fails the table lookup.
    const std::size_t padding = last ? static_cast<std::size_t>(text[at + 3] == '=') + (text[at + 2] == '=') : 0;
    if (padding == 1 && text[at + 2] == '=') return std::nullopt;  // "x=y=" is not padding
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      // Padded positions count as zero bits and are left out of the output.
      const std::uint8_t value = i >= 4 - padding ? 0 : kDecodeTable[static_cast<unsigned char>(text[at + i])];
      if (value == kNotBase64) return std::nullopt;
      group = (group << 6) | value;
    }
    bytes.push_back(static_cast<std::byte>(group >> 16));
    // One '=' leaves two bytes of the group, two leave one.
    if (padding < 2) bytes.push_back(static_cast<std::byte>(group >> 8));
    if (padding < 1) bytes.push_back(static_cast<std::byte>(group));
  }
  return bytes;
}

}  // namespace platform
