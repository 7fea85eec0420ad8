// What the user does to the selected card from the main window: mount it (asking for its
// password when it has one), dismount it, and open its folder in the file explorer. The card
// engine does the work; this keeps the window's rows and table in step and tells every failure
// in the main window's message box.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/CardEditing.h"
#include "engine/CardEngine.h"
#include "engine/CardRows.h"
#include "engine/CardTable.h"
#include "platform/ui/messages/Broadcast.h"
#include "platform/ui/window/Messages.h"

namespace engine {

inline constexpr std::u16string_view kSelectCardText = u"Please select a card!";
inline constexpr std::u16string_view kSelectCardFirstText = u"Please select a card first!";
inline constexpr int kAnswerYes = 6;  // IDYES

inline constexpr std::uint32_t kMessageIconError = 0x10;  // MB_ICONERROR
inline constexpr std::uint32_t kDeviceChangeMessage = platform::WM_DEVICECHANGE;

// What the user chose in the properties dialog.
struct CardProperties {
  std::u16string name;
  std::uint32_t timeout = 0;
};

// What the operations ask of the main window besides its rows: the password and the wait
// cursor, the message box and the card dialogs.
class CardOperationsWindow : public OperationPrompts {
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
