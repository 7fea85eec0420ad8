// What the user does to the selected card from the main window: mount it (asking for its
// password when it has one), dismount it, and open its folder in the file explorer. The card
// engine does the work; this keeps the window's rows and table in step and tells every failure
// in the main window's message box.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/CardEngine.h"
#include "engine/CardRows.h"
#include "engine/CardTable.h"
#include "platform/ui/Broadcast.h"
#include "platform/ui/window/Messages.h"

namespace engine {

inline constexpr std::u16string_view kSelectCardText = u"Please select a card!";

inline constexpr std::uint32_t kMessageIconError = 0x10;  // MB_ICONERROR
inline constexpr std::uint32_t kDeviceChangeMessage = platform::WM_DEVICECHANGE;

// What the operations ask of the main window besides its rows: the password and the wait
// cursor, and the message box.
class CardOperationsWindow : public OperationPrompts {
 public:
  virtual int ShowMessage(std::u16string_view text, std::uint32_t style) = 0;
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

 private:
  // The selected card's name, or nothing once the user has been told to select one.
  std::optional<std::u16string> SelectedName();
  void ShowMounted(std::u16string_view name, bool mounted);
  void TellFailure(std::u16string_view text);

  CardTable& table_;
  CardRows& rows_;
  CardEngine& engine_;
  CardOperationsWindow& window_;
  platform::Broadcast& broadcast_;
};

}  // namespace engine
