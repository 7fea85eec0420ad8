#include "engine/CardCreation.h"

#include <array>

#include "engine/CardHeader.h"
#include "engine/DisplayTexts.h"
#include "engine/KeyFile.h"
#include "platform/files/File.h"
#include "platform/files/FileOperations.h"

namespace engine {
namespace {

constexpr std::u16string_view kProductFolder = u"Velnor";
constexpr std::u16string_view kDataFolder = u"Velnor\\Data";
constexpr std::u16string_view kCardFileExtension = u".nbl";

}  // namespace

std::u16string CardFilePathFor(std::u16string_view positionFolder, std::u16string_view name) {
  return std::u16string(positionFolder) + std::u16string(kDataFolder) + u"\\" + std::u16string(name) +
         std::u16string(kCardFileExtension);
}

bool CreateCardFile(const platform::Device& device, std::u16string_view cardFilePath, const CardKey& cardKey,
                    std::uint32_t size, std::uint32_t timeout) {
  if (device.Exists(cardFilePath)) return false;
  std::optional<platform::File> file = platform::File::Open(device, cardFilePath, "wb");
  if (!file) return false;
  std::array<std::byte, kCardHeaderFillerEnd> header;
  header.fill(static_cast<std::byte>(kCardHeaderFiller));
  const CardHeader fields{size, 0, cardKey.IsNoPasswordKey() ? 0u : 1u, timeout};
  const auto encoded = EncodeCardHeader(fields);
  std::copy(encoded.begin(), encoded.end(), header.begin());
  return file->Write(header) && file->Flush();
}

CreateCardResult CreateCard(const platform::Device& device, CardListStore& store, const NewCardRequest& request) {
  if (!IsUsableCardName(request.name)) return {CreateCardError::UnusableName, {}};
  // The card's folder appears in the root when it is mounted; it must not cover one that exists,
  // and a second card of the same name could never be told apart from the first.
  if (device.Exists(u"\\" + request.name) || store.FindCard(request.name)) return {CreateCardError::NameTaken, {}};
  if (!IsUsablePassword(request.password)) return {CreateCardError::UnusablePassword, {}};
  const std::u16string cardFile = CardFilePathFor(request.positionFolder, request.name);
  const std::u16string keyFile = KeyFilePathOf(cardFile);
  // Creating over an existing card would cut its card file or replace its key file.
  if (device.Exists(cardFile) || device.Exists(keyFile)) return {CreateCardError::AlreadyExists, {}};

  platform::CreateDirectory(device, request.positionFolder + std::u16string(kProductFolder));
  platform::CreateDirectory(device, request.positionFolder + std::u16string(kDataFolder));

  CardKey cardKey{kNoPasswordKey};
  if (!request.password.empty() && !WriteKeyFile(device, keyFile, request.password, cardKey, true)) {
    return {CreateCardError::KeyFileFailed, {}};
  }
  if (!CreateCardFile(device, cardFile, cardKey, request.size, request.timeout)) {
    return {CreateCardError::CardFileFailed, {}};
  }
  store.AddCardToList(request.name, cardFile);

  CardRecord record;
  record.name = request.name;
  record.file = cardFile;
  record.mounted = false;
  record.size = request.size;
  record.sizeText = CreationSizeText(request.size, request.sizeUnit);
  record.used = 0;
  record.timeout = request.timeout;
  record.usedText = CreationUsedText();
  record.passwordRequired = cardKey.IsNoPasswordKey() ? 0u : 1u;
  return {CreateCardError::None, record};
}

}  // namespace engine
