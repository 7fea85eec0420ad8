// What the user does to the selected card from the main window: mount it (asking for its
// password when it has one), dismount it, and open its folder in the file explorer. Every
// failure is told in the main window's message box.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/CardKey.h"
#include "engine/CardRows.h"
#include "engine/CardTable.h"
#include "engine/MountProtocol.h"
#include "platform/files/Device.h"
#include "platform/ui/Broadcast.h"
#include "platform/ui/window/Messages.h"

namespace engine {

inline constexpr std::u16string_view kSelectCardText = u"Please select a card!";
inline constexpr std::u16string_view kMountNoSourceText = u"Mount failed! Source file not found!";
inline constexpr std::u16string_view kMountEmptyPasswordText = u"Mount failed! You entered an empty password!";
inline constexpr std::u16string_view kPasswordInvalidText = u"Password is invalid! Please re-enter!";
inline constexpr std::u16string_view kMountFailedText = u"Mount failed!";
inline constexpr std::u16string_view kDismountFailedText = u"Dismount failed!";

inline constexpr std::uint32_t kMessageIconError = 0x10;  // MB_ICONERROR
inline constexpr std::uint32_t kDeviceChangeMessage = platform::WM_DEVICECHANGE;

// What the operations ask of the main window besides its rows.
class CardOperationsWindow {
 public:
  virtual ~CardOperationsWindow() = default;
  virtual int ShowMessage(std::u16string_view text, std::uint32_t style) = 0;
  // Runs the enter-password dialog; the password typed, empty when none was.
  virtual std::u16string AskPassword() = 0;
  virtual void BeginWaitCursor() = 0;
  virtual void EndWaitCursor() = 0;
};

class CardOperations {
 public:
  CardOperations(CardTable& table, CardRows& rows, MountProtocol& protocol, const platform::Device& device,
                 CardOperationsWindow& window, platform::Broadcast& broadcast);

  // True when the card is mounted afterwards.
  bool MountSelectedCard();
  // True when the card was dismounted.
  bool DismountSelectedCard();
  void ExploreSelectedCard();

 private:
  // The card key for the record, or nothing once the user has been told why not.
  std::optional<CardKey> CardKeyFor(const CardRecord& record);
  void ShowMounted(std::u16string_view name, bool mounted);

  CardTable& table_;
  CardRows& rows_;
  MountProtocol& protocol_;
  const platform::Device& device_;
  CardOperationsWindow& window_;
  platform::Broadcast& broadcast_;
};

}  // namespace engine
