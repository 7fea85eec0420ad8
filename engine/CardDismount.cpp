/*
 * Carries out dismounts through the mount protocol, and writes and reads the notice file that
 * names a dismounted folder. DismountCards either looks up one folder's handle or lists every
 * mounted handle. After each DismountCard it asks the protocol again whether the folder still has
 * a handle, and keeps only the folders that no longer do. The notice is written as a byte order
 * mark followed by the folder's UTF-16 units. The reader accepts that form or, without the mark,
 * ANSI text, and in both cases keeps only the first line.
 */
#include "engine/CardDismount.h"

#include <algorithm>
#include <array>

#include "platform/core/LittleEndian.h"
#include "platform/core/Text.h"
#include "platform/files/File.h"

namespace engine {
namespace {

// A larger count from ListMountedHandles is cut to this, so cards listed beyond the first 128 are
// not dismounted by one call.
constexpr std::size_t kMaxMountedCards = 128;
constexpr std::array<std::byte, 2> kUtf16Mark = {std::byte{0xFF}, std::byte{0xFE}};
// A notice line holds up to 255 characters in either form.
constexpr std::size_t kNoticeCharacters = 255;
// Example: 2 + 255 × 2 = 512 bytes, enough for the mark and 255 UTF-16 units; an ANSI notice uses
// only the first 255 of them.
constexpr std::size_t kNoticeReadLimit = kUtf16Mark.size() + kNoticeCharacters * 2;

// The instance of a folder's card is gone: a deactivation may fail, or may still be running
// after the protocol stopped waiting for it.
bool Dismounted(const MountProtocol& protocol, std::u16string_view folder) {
  // A zero handle is what the lookup gives for a folder with no mounted card, as DismountCards
  // also relies on.
  return protocol.FindHandleByFolder(folder) == 0;
}

std::u16string FirstLine(std::u16string text) {
  if (const std::size_t end = text.find(u'\n'); end != std::u16string::npos) text.resize(end);
  // The writer leaves no line end, but a notice written by hand may carry one.
  if (!text.empty() && text.back() == u'\r') text.pop_back();
  return text;
}

}  // namespace

std::vector<std::u16string> DismountCards(MountProtocol& protocol, std::u16string_view nameOrAll) {
  std::vector<std::u16string> dismounted;
  if (nameOrAll != kDismountAll) {
    if (const std::uint32_t handle = protocol.FindHandleByFolder(nameOrAll); handle != 0) {
      protocol.DismountCard(handle);
      if (Dismounted(protocol, nameOrAll)) dismounted.emplace_back(nameOrAll);
    }
    return dismounted;
  }
  std::array<std::uint32_t, kMaxMountedCards> handles{};
  const std::uint32_t count = std::min<std::uint32_t>(protocol.ListMountedHandles(handles), kMaxMountedCards);
  for (std::uint32_t i = 0; i < count; ++i) {
    MountedCard card;
    protocol.GetMountByHandle(handles[i], card);
    protocol.DismountCard(handles[i]);
    if (Dismounted(protocol, card.folder)) dismounted.push_back(card.folder);
  }
  return dismounted;
}

bool WriteMountChangeNotice(const platform::Device& device, std::u16string_view folder) {
  std::optional<platform::File> file = platform::File::Open(device, kMountChangeNoticeFile, "wb");
  if (!file) return false;
  std::vector<std::byte> bytes(kUtf16Mark.begin(), kUtf16Mark.end());
  for (char16_t unit : folder) {
    // Low byte first, matching the FF FE mark, which marks little-endian order.
    bytes.push_back(static_cast<std::byte>(unit & 0xFF));
    bytes.push_back(static_cast<std::byte>(unit >> 8));
  }
  return file->Write(bytes);
}

std::optional<std::u16string> ReadMountChangeNotice(const platform::Device& device) {
  std::optional<platform::File> file = platform::File::Open(device, kMountChangeNoticeFile, "rb");
  if (!file) return std::nullopt;
  std::array<std::byte, kNoticeReadLimit> buffer{};
  const std::size_t length = file->Read(buffer);
  const std::span<const std::byte> bytes(buffer.data(), length);
  // A file shorter than the mark cannot equal it and is read as ANSI, so an empty file gives an
  // empty name rather than nothing.
  if (!std::ranges::equal(bytes.first(std::min(length, kUtf16Mark.size())), kUtf16Mark)) {
    const std::string_view ansi(reinterpret_cast<const char*>(bytes.data()), std::min(length, kNoticeCharacters));
    return FirstLine(platform::AnsiToWide(ansi));
  }
  const std::span<const std::byte> units = bytes.subspan(kUtf16Mark.size());
  if (units.size() % 2 != 0) return std::nullopt;
  std::u16string text(units.size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(platform::Load16(units, 2 * i));
  }
  return FirstLine(std::move(text));
}

}  // namespace engine
