// What the user does from the main window: create a new card or add an existing one, and mount
// the selected card (asking for its password when it has one), dismount it, open its folder in
// the file explorer, change its password, properties or size, or delete it. The card engine does
// the work; this keeps the window's rows and table in step and tells every failure in the main
// window's message box.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/CardCreation.h"
#include "engine/CardEditing.h"
#include "engine/CardEngine.h"
#include "engine/CardRows.h"
#include "engine/CardTable.h"
#include "engine/storagecard/SectorRetryPrompt.h"
#include "platform/ui/messages/Broadcast.h"
#include "platform/ui/window/Messages.h"

namespace engine {

inline constexpr std::u16string_view kSelectCardText = u"Please select a card!";
inline constexpr std::u16string_view kSelectCardFirstText = u"Please select a card first!";
inline constexpr int kAnswerYes = 6;  // IDYES

inline constexpr std::uint32_t kMessageIconError = 0x10;  // MB_ICONERROR
inline constexpr std::uint32_t kDeviceChangeMessage = platform::WM_DEVICECHANGE;

inline constexpr std::u16string_view kCreateFailedText = u"Create new card failed!";
// The new card wizard tells these of a name or card file it finds listed, and so does creation.
inline constexpr std::u16string_view kNameExistsText = u"This name is existing, please choose another name.";
inline constexpr std::u16string_view kCardFileExistsText =
    u"Data file corresponding with this name and position is existing, please choose another name.";
inline constexpr std::u16string_view kStorageCardFullText = u"Create new card failed! The storage card is full.";

// What the user is told when creation refuses or fails: the plainer reason where the engine
// has one (the name taken, the card's files there already, a name or password it cannot take,
// a full storage card), "Create new card failed!" otherwise. Nothing to tell for None.
UserMessage MessageOf(CreateCardError error);

// What the user chose in the properties dialog.
struct CardProperties {
  std::u16string name;
  std::uint32_t timeout = 0;
};

// What the operations ask of the main window besides its rows: the password and the wait
// cursor, the message box, the card dialogs and, while a card is made on a storage card,
// whether a failing sector transfer is tried again (Cancel unless the window asks the user).
class CardOperationsWindow : public OperationPrompts, public SectorRetryPrompt {
 public:
  virtual int ShowMessage(std::u16string_view text, std::uint32_t style) = 0;
  // The change-password dialog for the card; it tells its own outcome.
  virtual void RunChangePasswordDialog(std::u16string_view cardFilePath) = 0;
  // The properties dialog; nothing when the user cancelled.
  virtual std::optional<CardProperties> RunPropertiesDialog(const CardRecord& record) = 0;
  // The resize dialog; the new size in bytes, nothing when the user cancelled.
  virtual std::optional<std::uint32_t> RunResizeDialog(std::u16string_view cardFilePath, std::uint32_t usedBytes) = 0;
  // The add-existing dialog; the chosen card file, empty when none.
  virtual std::u16string RunAddExistingDialog() = 0;
  // The new card wizard over the positions (the storage cards, then "Main Memory"); the new
  // card's request, nothing when the user cancelled (as a window without one does).
  virtual std::optional<NewCardRequest> RunNewCardWizard(const std::vector<std::u16string>& positions) {
    (void)positions;
    return std::nullopt;
  }
  bool AskRetry(std::u16string_view, std::u16string_view) override { return false; }
  virtual void HideInputPanel() {}
};

class CardOperations {
 public:
  CardOperations(CardTable& table, CardRows& rows, CardEngine& engine, CardOperationsWindow& window,
                 platform::Broadcast& broadcast);

  // True when the card is mounted afterwards.
  bool MountSelectedCard();
  // True when the card was dismounted.
  bool DismountSelectedCard();
  void ExploreSelectedCard();
  void ChangePasswordOfSelectedCard();
  // True when the card is gone.
  bool DeleteSelectedCard();
  // True when a change was made.
  bool EditPropertiesOfSelectedCard();
  // True when the header has the new size.
  bool ResizeSelectedCard();
  // True when a card was added.
  bool AddExistingCard();
  // The New Card command: the wizard, then creation under the wait cursor; the new card's row
  // shows at once, not mounted. True when a card was made.
  bool CreateNewCard();

 private:
  // The selected card's name, or nothing once the user has been told to select one.
  std::optional<std::u16string> SelectedName(std::u16string_view textWhenNone = kSelectCardText,
                                            std::uint32_t styleWhenNone = kMessageIconError);
  void ShowMounted(std::u16string_view name, bool mounted);
  void TellFailure(std::u16string_view text);
  void Tell(const UserMessage& message);
  void ReplaceRecord(std::u16string_view name, const CardRecord& record);

  CardTable& table_;
  CardRows& rows_;
  CardEngine& engine_;
  CardOperationsWindow& window_;
  platform::Broadcast& broadcast_;
};

}  // namespace engine
