// Fills the card table and its rows when the main window opens (mounted cards first, in the
// order of their active keys, then the listed cards that are not mounted), keeps the used space
// of mounted cards current, and follows mounts that changed behind the window's back: the
// dismount program's notice file with WM_USER + 3011, or WM_USER + 3012.
//
// Failures are silent by design: a card that cannot be measured or whose header cannot be read
// is left out; a notice that matches no row is dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "engine/CardListStore.h"
#include "engine/CardRows.h"
#include "engine/CardTable.h"
#include "engine/CardUsage.h"
#include "engine/MountProtocol.h"
#include "platform/files/DiskSpace.h"

namespace engine {

inline constexpr std::uint32_t kMountChangeNoticeMessage = 0x0400 + 3011;  // WM_USER + 3011
inline constexpr std::uint32_t kMountsChangedMessage = 0x0400 + 3012;      // WM_USER + 3012

class CardTableSync {
 public:
  CardTableSync(CardTable& table, CardRows& rows, const MountProtocol& protocol, const CardListStore& cardList,
                const platform::Device& device, MeasureFolder measure);
  // Measures with the device's own file system.
  CardTableSync(CardTable& table, CardRows& rows, const MountProtocol& protocol, const CardListStore& cardList,
                const platform::Device& device);

  // The mounted cards found plus the listed cards that were not mounted.
  std::uint32_t LoadCardTable();
  void AddMountedCard(std::u16string_view folder, std::u16string_view cardFilePath, std::uint32_t size,
                      std::uint32_t passwordRequired, std::uint32_t timeout);
  void AddUnmountedCard(std::u16string_view name, std::u16string_view cardFilePath);

  void RefreshUsage();
  void TakeMountChangeNotice();
  void ResyncMountedFlags();

 private:
  // The product's mounted cards, in the order of their active keys.
  std::vector<MountedCard> MountedCards() const;
  // A row for the record just appended, in the view's order.
  void AppendRowFor(const CardRecord& record);

  CardTable& table_;
  CardRows& rows_;
  const MountProtocol& protocol_;
  const CardListStore& cardList_;
  const platform::Device& device_;
  MeasureFolder measure_;
};

}  // namespace engine
