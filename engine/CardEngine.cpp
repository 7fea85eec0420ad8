/*
 * Implements the card engine's operations and the free functions beside them: the user texts of
 * mount and dismount results, unlocking a card key from its key file, and CardEngine's create,
 * mount, dismount, delete and measuring. Mount reads the card header, takes the no-password key
 * unless the header asks for a password, then mounts through the protocol. Dismount measures the
 * used space while the volume is still there, dismounts, and writes that figure into the header
 * only once the card is gone. Each blocking protocol call sits inside a Waiting scope, which
 * brackets it with the prompts' BeginWait and EndWait.
 */
#include "engine/CardEngine.h"

#include <utility>

#include "engine/CardEditing.h"
#include "engine/CardHeader.h"
#include "engine/HostDeviceManager.h"
#include "engine/KeyFile.h"
#include "engine/storagecard/StorageCardList.h"
#include "platform/core/Wipe.h"

namespace engine {
namespace {

// The caller's wait for as long as the device host works.
class Waiting {
 public:
  // EndWait runs in the destructor, so it also runs when the protocol call throws; copying is
  // deleted so that no wait is ended twice.
  explicit Waiting(OperationPrompts& prompts) : prompts_(prompts) { prompts_.BeginWait(); }
  ~Waiting() { prompts_.EndWait(); }
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;

 private:
  OperationPrompts& prompts_;
};

// For callers without anyone to ask: a transfer that keeps failing is given up.
class CancellingPrompt final : public SectorRetryPrompt {
 public:
  // Answering false on every ask gives up the transfer at its first failure.
  bool AskRetry(std::u16string_view, std::u16string_view) override { return false; }
};

}  // namespace

// Failed leaves the switch, and so does any value outside the enumeration; both get
// kMountFailedText.
std::u16string_view FailureText(MountResult result) {
  switch (result) {
    case MountResult::Mounted:
    case MountResult::AlreadyMounted:
      return {};
    case MountResult::NoSource:
      return kMountNoSourceText;
    case MountResult::EmptyPassword:
      return kMountEmptyPasswordText;
    case MountResult::PasswordInvalid:
      return kPasswordInvalidText;
    case MountResult::Failed:
      break;
  }
  return kMountFailedText;
}

// NotMounted and StillMounted both give the same dismount failure text.
std::u16string_view FailureText(DismountResult result) {
  return result == DismountResult::Dismounted ? std::u16string_view{} : kDismountFailedText;
}

// The key file's path comes from the card file's path through KeyFilePathOf; a failed read gives
// nothing.
std::optional<CardKey> UnlockCard(const platform::Device& device, std::u16string_view cardFilePath,
                                  std::u16string_view password) {
  CardKey key;
  // A key file that opens to a key without characters would mount the card with no key at all.
  if (!ReadKeyFile(device, KeyFilePathOf(cardFilePath), password, key) || key[0] == 0) return std::nullopt;
  return key;
}

CardEngine::CardEngine()
    : CardEngine(platform::ThisDevice(), platform::ThisRegistry(), ThisRegSettings(),
                 std::make_shared<HostDeviceManager>(platform::ThisDevice()), InstallationFolder(),
                 MeasureOnDevice(platform::ThisDevice())) {}

// storeCalls_ is declared after storageClient, so its member initializer binds to a client that
// has already been built.
CardEngine::CardEngine(platform::Device& theDevice, platform::Registry& theRegistry, CRegSettings& settings,
                       std::shared_ptr<DeviceManager> deviceManager, std::u16string installationFolder,
                       MeasureFolder measure)
    : device(theDevice),
      registry(theRegistry),
      cardList(theRegistry, settings, theDevice),
      protocol(theDevice, theRegistry, std::move(deviceManager), std::move(installationFolder)),
      storageClient(theDevice),
      measure_(std::move(measure)) {}

// A fresh StorageCardList over the shared store calls is built for each creation.
CreateCardResult CardEngine::Create(const NewCardRequest& request, SectorRetryPrompt& prompt) {
  StorageCardList storageCards(storeCalls_);
  return CreateCard(device, cardList, storageCards, request, prompt);
}

// The cancelling prompt lives on this frame for the whole delegated call.
CreateCardResult CardEngine::Create(const NewCardRequest& request) {
  CancellingPrompt cancel;
  return Create(request, cancel);
}

// The enumeration's result is discarded; the storage card names found are followed by the main
// memory position, so the list always has at least that entry.
std::vector<std::u16string> CardEngine::StoragePositions() {
  StorageCardList storageCards(storeCalls_);
  (void)storageCards.EnumerateStorageCards();
  std::vector<std::u16string> positions = storageCards.names();
  positions.emplace_back(kMainMemoryPositionName);
  return positions;
}

MountResult CardEngine::Mount(const ListedCard& card, OperationPrompts& prompts) {
  if (IsMounted(card.name)) return MountResult::AlreadyMounted;
  const std::optional<CardHeaderReading> reading = ReadCardHeader(device, card.file);
  if (!reading) return MountResult::NoSource;
  const CardHeader& header = reading->header;

  // Any nonzero passwordRequired word asks for a password; otherwise the fixed no-password key is
  // used and no prompt is shown.
  std::optional<CardKey> key{CardKey(kNoPasswordKey)};
  if (header.passwordRequired != 0) {
    std::u16string password = prompts.AskPassword();
    // The typed password is wiped on every return path below, including the early ones.
    const platform::WipeOnExit wipePassword(password);
    if (password.empty()) return MountResult::EmptyPassword;
    key = UnlockCard(device, card.file, password);
    if (!key) return MountResult::PasswordInvalid;
  }
  std::uint32_t handle = 0;
  {
    const Waiting waiting(prompts);
    // Here key always holds a value: it is either the no-password key or a key that UnlockCard
    // returned.
    handle = protocol.MountCard(card.file, card.name, key->view(), header.size, header.timeout);
  }
  // A handle of 0 from the protocol means the mount did not happen.
  return handle != 0 ? MountResult::Mounted : MountResult::Failed;
}

DismountResult CardEngine::Dismount(std::u16string_view name, OperationPrompts& prompts) {
  // A handle of 0 means no card is mounted at this folder name.
  const std::uint32_t handle = protocol.FindHandleByFolder(name);
  if (handle == 0) return DismountResult::NotMounted;
  MountedCard card;
  protocol.GetMountByHandle(handle, card);
  MountInfo info;
  protocol.GetMountInfoByFolder(name, info);
  // Measurement must happen before DismountCard, while the card's volume is still mounted, using
  // the size the mount reports.
  const std::optional<std::uint32_t> used = MeasureUsedBytes(name, info.size);
  {
    const Waiting waiting(prompts);
    protocol.DismountCard(handle);
  }
  // A deactivation may fail, or still run after the protocol stopped waiting for it.
  if (IsMounted(name)) return DismountResult::StillMounted;
  // Only the used word changes; the header's other words are written back as they were read.
  if (used) {
    // A card file that cannot be opened keeps its old header.
    if (std::optional<CardHeaderReading> reading = ReadCardHeader(device, card.file)) {
      reading->header.used = *used;
      WriteCardHeader(device, card.file, reading->header);
    }
  }
  return DismountResult::Dismounted;
}

bool CardEngine::Delete(const ListedCard& card, OperationPrompts& prompts) {
  // A card that is not mounted goes straight to file deletion; a failed dismount returns false
  // before anything is removed.
  if (IsMounted(card.name) && Dismount(card.name, prompts) != DismountResult::Dismounted) return false;
  return DeleteCardFiles(device, cardList, card.name, card.file);
}

// When the folder's disk space cannot be measured the result is nothing; otherwise UsedBytes
// derives the figure from the card size and that space.
std::optional<std::uint32_t> CardEngine::MeasureUsedBytes(std::u16string_view folder, std::uint32_t size) const {
  const std::optional<platform::DiskSpace> space = measure_(folder);
  if (!space) return std::nullopt;
  return UsedBytes(size, *space);
}

}  // namespace engine
