// Making a new card: its folders, its key file when it has a password, and its card file with
// the header; on a storage card the card file gets its full length at once (storagecard/). No
// file system is written into it: the storage manager formats the card at its first mount.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/CardKey.h"
#include "engine/CardListStore.h"
#include "engine/CardName.h"
#include "engine/CardRecord.h"
#include "engine/storagecard/SectorChannel.h"
#include "engine/storagecard/SectorRetryPrompt.h"
#include "engine/storagecard/StorageCardList.h"
#include "platform/core/Wipe.h"
#include "platform/files/Device.h"

namespace engine {

inline constexpr std::u16string_view kMainMemoryPosition = u"\\";
// The last entry of the positions offered for a new card, after the storage cards.
inline constexpr std::u16string_view kMainMemoryPositionName = u"Main Memory";

// "<position>Velnor\Data\<name>.nbl" for a position folder ending in a backslash.
std::u16string CardFilePathFor(std::u16string_view positionFolder, std::u16string_view name);

// Writes the 512-byte header (size, used 0, password flag, time-out, filler 0x01) into a new
// card file. Never touches an existing file: false when the path exists already, since an
// existing card file holds a card's data.
bool CreateCardFile(const platform::Device& device, std::u16string_view cardFilePath, const CardKey& cardKey,
                    std::uint32_t size, std::uint32_t timeout);

struct NewCardRequest {
  std::u16string name;
  std::u16string positionFolder = std::u16string(kMainMemoryPosition);
  std::uint32_t size = 0;
  std::u16string sizeUnit = u"MB";  // for the size text: "MB" or "GB"
  std::uint32_t timeout = 0;
  std::u16string password;          // empty: no password, no key file

  // The password goes from memory with the request.
  ~NewCardRequest() { platform::WipeContents(password); }
};

enum class CreateCardError {
  None,
  UnusableName,
  NameTaken,
  UnusablePassword,
  AlreadyExists,
  KeyFileFailed,
  CardFileFailed,
  StorageCardFull,    // the storage card has too few free clusters; nothing was written
  StorageCardFailed,  // the card file on the storage card could not be made or given its length
};

struct CreateCardResult {
  CreateCardError error = CreateCardError::None;
  CardRecord record;  // valid when error is None
};

// The non-interactive steps of the new card command: folders, key file, card file, the card
// list store entry (whose failure is not reported) and the card's record. Refuses up front,
// before writing anything, a name that IsUsableCardName refuses, a name a listed card or a
// folder in the device's root already has, and a name whose card or key file exists.
//
// The storage cards are enumerated afresh into `storageCards` (and released at the end). A
// position on one of them gets a card file of size + 1024 bytes whose header's size field holds
// size + 1024; a storage card without room for the card, its key file and its folders refuses
// it before anything is written. Any other position is main memory: a 512-byte card file that
// the driver lengthens at the first mount. Sector transfers that keep failing ask `prompt`.
CreateCardResult CreateCard(const platform::Device& device, CardListStore& store, StorageCardList& storageCards,
                            const NewCardRequest& request, SectorRetryPrompt& prompt,
                            RetryWait wait = SleepingRetryWait());
// The same knowing no storage card: every position is taken as main memory.
CreateCardResult CreateCard(const platform::Device& device, CardListStore& store, const NewCardRequest& request);

// What creation refuses of a name at a position before it writes anything: a name
// IsUsableCardName refuses (UnusableName), one a listed card or a folder in the device's root has
// (NameTaken), one whose card file or key file is there already (AlreadyExists). None otherwise.
// The new card wizard asks it too, so the user can choose again with everything still typed.
CreateCardError CheckNewCardPlace(const platform::Device& device, const CardListStore& store, std::u16string_view name,
                                  std::u16string_view positionFolder);

}  // namespace engine
