#include "engine/CardCreation.h"

#include <array>

#include "driver/CardLayout.h"
#include "engine/CardHeader.h"
#include "engine/DisplayTexts.h"
#include "engine/KeyFile.h"
#include "engine/storagecard/StorageCardFile.h"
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

namespace {

// What decides between a storage card and main memory, and what a storage card needs.
struct CardFilePlace {
  StorageCardList* storageCards = nullptr;  // none: every position is main memory
  SectorRetryPrompt* prompt = nullptr;
  RetryWait wait;
};

// The folders of the position that creation would still have to make.
std::uint32_t MissingFolders(const platform::Device& device, std::u16string_view positionFolder) {
  std::uint32_t missing = 0;
  for (const std::u16string_view folder : {kProductFolder, kDataFolder}) {
    if (!device.Exists(std::u16string(positionFolder) + std::u16string(folder))) ++missing;
  }
  return missing;
}

CreateCardResult Create(const platform::Device& device, CardListStore& store, const NewCardRequest& request,
                        const CardFilePlace& place) {
  if (const CreateCardError refused = CheckNewCardPlace(device, store, request.name, request.positionFolder);
      refused != CreateCardError::None) {
    return {refused, {}};
  }
  if (!IsUsablePassword(request.password)) return {CreateCardError::UnusablePassword, {}};
  const std::u16string cardFile = CardFilePathFor(request.positionFolder, request.name);
  const std::u16string keyFile = KeyFilePathOf(cardFile);

  const bool onStorageCard = place.storageCards != nullptr && place.storageCards->FindPartitionOfPath(cardFile);
  // The card file's length on a storage card, which its header's size field also holds.
  const std::uint64_t length = std::uint64_t{request.size} + cryptdisk::kCardDataOffset;
  if (onStorageCard) {
    if (length > UINT32_MAX) return {CreateCardError::StorageCardFull, {}};
    const CardFilesOnStorageCard files{static_cast<std::uint32_t>(length), !request.password.empty(),
                                       MissingFolders(device, request.positionFolder)};
    const std::optional<bool> fits =
        FitsOnStorageCard(*place.storageCards, cardFile, files, *place.prompt, place.wait);
    if (!fits) return {CreateCardError::StorageCardFailed, {}};
    if (!*fits) return {CreateCardError::StorageCardFull, {}};
  }

  platform::CreateDirectory(device, request.positionFolder + std::u16string(kProductFolder));
  platform::CreateDirectory(device, request.positionFolder + std::u16string(kDataFolder));

  CardKey cardKey{kNoPasswordKey};
  if (!request.password.empty() && !WriteKeyFile(device, keyFile, request.password, cardKey, true)) {
    return {CreateCardError::KeyFileFailed, {}};
  }
  const std::uint32_t passwordRequired = cardKey.IsNoPasswordKey() ? 0u : 1u;
  if (onStorageCard) {
    if (!CreateCardFileOnStorageCard(device, *place.storageCards, cardFile, static_cast<std::uint32_t>(length),
                                     passwordRequired != 0, request.timeout, *place.prompt, place.wait)) {
      return {CreateCardError::StorageCardFailed, {}};
    }
  } else if (!CreateCardFile(device, cardFile, cardKey, request.size, request.timeout)) {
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
  record.passwordRequired = passwordRequired;
  return {CreateCardError::None, record};
}

}  // namespace

CreateCardError CheckNewCardPlace(const platform::Device& device, const CardListStore& store, std::u16string_view name,
                                  std::u16string_view positionFolder) {
  if (!IsUsableCardName(name)) return CreateCardError::UnusableName;
  // The card's folder appears in the root when it is mounted; it must not cover one that exists,
  // and a second card of the same name could never be told apart from the first.
  if (device.Exists(u"\\" + std::u16string(name)) || store.FindCard(name)) return CreateCardError::NameTaken;
  const std::u16string cardFile = CardFilePathFor(positionFolder, name);
  // Creating over an existing card would cut its card file or replace its key file.
  if (device.Exists(cardFile) || device.Exists(KeyFilePathOf(cardFile))) return CreateCardError::AlreadyExists;
  return CreateCardError::None;
}

CreateCardResult CreateCard(const platform::Device& device, CardListStore& store, StorageCardList& storageCards,
                            const NewCardRequest& request, SectorRetryPrompt& prompt, RetryWait wait) {
  // The list serves this one creation; its handles close when it is done, whatever the outcome.
  struct Release {
    StorageCardList& list;
    ~Release() { list.ReleaseStorageCards(); }
  } release{storageCards};
  (void)storageCards.EnumerateStorageCards();
  return Create(device, store, request, {&storageCards, &prompt, std::move(wait)});
}

CreateCardResult CreateCard(const platform::Device& device, CardListStore& store, const NewCardRequest& request) {
  return Create(device, store, request, {});
}

}  // namespace engine
