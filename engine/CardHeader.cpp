/*
 * Converts the card header to and from its four little-endian 32-bit words, and reads it from or
 * rewrites it into a card file. Decoding takes only the bytes actually read, and WordAt turns any
 * word those bytes do not cover whole into 0. For example, a 10-byte file yields size and used,
 * while passwordRequired and timeout read as 0.
 */
#include "engine/CardHeader.h"

#include <span>

#include "engine/DisplayTexts.h"
#include "platform/core/LittleEndian.h"
#include "platform/files/File.h"

namespace engine {
namespace {

constexpr std::size_t kWordSize = 4;

std::uint32_t WordAt(std::span<const std::byte> bytes, std::size_t index) {
  const std::size_t offset = index * kWordSize;
  // Guards short input: for index 2 at least 12 bytes are needed.
  if (bytes.size() < offset + kWordSize) return 0;
  return platform::Load32(bytes, offset);
}

}  // namespace

std::array<std::byte, kCardHeaderSize> EncodeCardHeader(const CardHeader& header) {
  std::array<std::byte, kCardHeaderSize> bytes{};
  platform::Store32(bytes, 0 * kWordSize, header.size);
  platform::Store32(bytes, 1 * kWordSize, header.used);
  platform::Store32(bytes, 2 * kWordSize, header.passwordRequired);
  platform::Store32(bytes, 3 * kWordSize, header.timeout);
  return bytes;
}

CardHeader DecodeCardHeader(std::span<const std::byte> bytes) {
  return CardHeader{WordAt(bytes, 0), WordAt(bytes, 1), WordAt(bytes, 2), WordAt(bytes, 3)};
}

std::optional<CardHeaderReading> ReadCardHeader(const platform::Device& device, std::u16string_view cardFilePath) {
  std::optional<platform::File> file = platform::File::Open(device, cardFilePath, "rb");
  if (!file) return std::nullopt;
  std::array<std::byte, kCardHeaderSize> bytes{};
  const std::size_t read = file->Read(bytes);
  // The file is closed before decoding; only the read count matters from here on.
  file.reset();

  CardHeaderReading reading;
  reading.header = DecodeCardHeader(std::span(bytes).first(read));
  reading.sizeText = HeaderSizeText(reading.header.size);
  reading.usedText = HeaderUsedText(reading.header.used);
  return reading;
}

bool WriteCardHeader(const platform::Device& device, std::u16string_view cardFilePath, const CardHeader& header) {
  // "r+b" needs the file to exist and does not truncate it, so only the first 16 bytes are
  // overwritten.
  std::optional<platform::File> file = platform::File::Open(device, cardFilePath, "r+b");
  if (!file) return false;
  return file->Write(EncodeCardHeader(header)) && file->Flush();
}

}  // namespace engine
