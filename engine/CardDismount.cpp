#include "engine/CardDismount.h"

#include <array>

#include "platform/core/Text.h"
#include "platform/files/File.h"

namespace engine {
namespace {
constexpr std::size_t kMaxMountedCards = 128;
}

std::vector<std::u16string> DismountCards(MountProtocol& protocol, std::u16string_view nameOrAll) {
  std::vector<std::u16string> dismounted;
  if (nameOrAll != kDismountAll) {
    if (const std::uint32_t handle = protocol.FindHandleByFolder(nameOrAll); handle != 0) {
      protocol.DismountCard(handle);
      dismounted.emplace_back(nameOrAll);
    }
    return dismounted;
  }
  std::array<std::uint32_t, kMaxMountedCards> handles{};
  const std::uint32_t count = std::min<std::uint32_t>(protocol.ListMountedHandles(handles), kMaxMountedCards);
  for (std::uint32_t i = 0; i < count; ++i) {
    MountedCard card;
    protocol.GetMountByHandle(handles[i], card);
    protocol.DismountCard(handles[i]);
    dismounted.push_back(card.folder);
  }
  return dismounted;
}

bool WriteMountChangeNotice(const platform::Device& device, std::u16string_view folder) {
  std::optional<platform::File> file = platform::File::Open(device, kMountChangeNoticeFile, "wb");
  if (!file) return false;
  const std::string text = platform::WideToAnsi(folder);
  return file->Write(std::as_bytes(std::span(text.data(), text.size())));
}

}  // namespace engine
