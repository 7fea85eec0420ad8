// The card engine of one program: its long-lived objects (the device, its registry, the card
// list store and the mount protocol over the device host) and the card operations on them. The
// card manager's window and velnorctl call these same operations; they differ only in how they
// ask for a password and how they tell the result.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/CardCreation.h"
#include "engine/CardKey.h"
#include "engine/CardListStore.h"
#include "engine/CardUsage.h"
#include "engine/DeviceManager.h"
#include "engine/MountProtocol.h"
#include "engine/storagecard/SectorRetryPrompt.h"
#include "engine/storagecard/StoreCalls.h"
#include "platform/devhost/StorageApi.h"
#include "platform/files/Device.h"
#include "platform/registry/Registry.h"
#include "skin/RegSettings.h"

namespace engine {

inline constexpr std::u16string_view kMountNoSourceText = u"Mount failed! Source file not found!";
inline constexpr std::u16string_view kMountEmptyPasswordText = u"Mount failed! You entered an empty password!";
inline constexpr std::u16string_view kPasswordInvalidText = u"Password is invalid! Please re-enter!";
inline constexpr std::u16string_view kMountFailedText = u"Mount failed!";
inline constexpr std::u16string_view kDismountFailedText = u"Dismount failed!";

// What an operation asks of whoever started it.
class OperationPrompts {
 public:
  virtual ~OperationPrompts() = default;
  // The password typed for the card; empty when none was.
  virtual std::u16string AskPassword() = 0;
  // Around the part that blocks while the device host works.
  virtual void BeginWait() {}
  virtual void EndWait() {}
};

enum class MountResult { Mounted, AlreadyMounted, NoSource, EmptyPassword, PasswordInvalid, Failed };
enum class DismountResult { Dismounted, NotMounted, StillMounted };

// What the user is told of a failure; empty for Mounted, AlreadyMounted and Dismounted.
std::u16string_view FailureText(MountResult result);
std::u16string_view FailureText(DismountResult result);

// The card key a password opens, read from the card's key file: nothing when the file is
// missing, the password does not open it, or it holds no key.
std::optional<CardKey> UnlockCard(const platform::Device& device, std::u16string_view cardFilePath,
                                  std::u16string_view password);

class CardEngine {
 public:
  // On the process-wide device, registry and settings store, mounting through the device host
  // with the driver of this program's own folder.
  CardEngine();
  // All references must outlive the engine.
  CardEngine(platform::Device& device, platform::Registry& registry, CRegSettings& settings,
             std::shared_ptr<DeviceManager> deviceManager, std::u16string installationFolder,
             MeasureFolder measure);
  CardEngine(const CardEngine&) = delete;
  CardEngine& operator=(const CardEngine&) = delete;

  platform::Device& device;
  platform::Registry& registry;
  CardListStore cardList;
  MountProtocol protocol;
  // The storage manager's store calls, for the storage cards a card can be made on. Connects to
  // the device host at its first call.
  platform::StorageClient storageClient;

  bool IsMounted(std::u16string_view name) const { return protocol.FindHandleByFolder(name) != 0; }

  // Mounts the card at the folder named after it, asking for its password when its header says
  // it has one. A card mounted already is left as it is: a second driver instance over the same
  // card file would corrupt its file system.
  MountResult Mount(const ListedCard& card, OperationPrompts& prompts);

  // Dismounts the card mounted at this name. The used space measured just before is kept in
  // the card file's header; when it cannot be measured the header keeps what it had.
  DismountResult Dismount(std::u16string_view name, OperationPrompts& prompts);

  // Creates the card at the request's position, on a storage card or in main memory; sector
  // transfers on a storage card that keep failing ask the prompt whether to try again.
  CreateCardResult Create(const NewCardRequest& request, SectorRetryPrompt& prompt);
  // The same for a caller that asks no one: a transfer that keeps failing is given up.
  CreateCardResult Create(const NewCardRequest& request);

  // The positions a new card can take: the storage cards' volume names ("\Storage Card"), then
  // kMainMemoryPositionName.
  std::vector<std::u16string> StoragePositions();

  // Deletes the card's list entry, card file and key file. A mounted card is dismounted first,
  // and its files go only once its instance has ended, so that nothing the instance still
  // writes lands in a deleted file; false, with everything kept, when it did not end.
  bool Delete(const ListedCard& card, OperationPrompts& prompts);

  // The used bytes of the card mounted at this folder, from its volume's free space.
  std::optional<std::uint32_t> MeasureUsedBytes(std::u16string_view folder, std::uint32_t size) const;

 private:
  MeasureFolder measure_;
  ClientStoreCalls storeCalls_{storageClient};
};

}  // namespace engine
