#include "engine/CardOperations.h"

#include "platform/process/ProgramStart.h"

namespace engine {

CardOperations::CardOperations(CardTable& table, CardRows& rows, CardEngine& engine, CardOperationsWindow& window,
                               platform::Broadcast& broadcast)
    : table_(table), rows_(rows), engine_(engine), window_(window), broadcast_(broadcast) {}

std::optional<std::u16string> CardOperations::SelectedName() {
  std::u16string name = rows_.SelectedName();
  if (name.empty()) {
    TellFailure(kSelectCardText);
    return std::nullopt;
  }
  return name;
}

void CardOperations::TellFailure(std::u16string_view text) { window_.ShowMessage(text, kMessageIconError); }

void CardOperations::ShowMounted(std::u16string_view name, bool mounted) {
  if (const std::optional<std::size_t> row = rows_.FindRow(name)) rows_.ShowRowMounted(*row, mounted);
  if (std::optional<CardRecord> record = table_.FindRecordByName(name)) {
    record->mounted = mounted;
    table_.UpdateRecordByName(name, *record);
  }
}

bool CardOperations::MountSelectedCard() {
  const std::optional<std::u16string> name = SelectedName();
  if (!name) return false;
  const std::optional<CardRecord> record = table_.FindRecordByName(*name);
  if (!record || record->file.empty()) {
    TellFailure(kMountNoSourceText);
    return false;
  }
  const MountResult result = engine_.Mount(ListedCard{record->name, record->file}, window_);
  if (result != MountResult::Mounted && result != MountResult::AlreadyMounted) {
    TellFailure(FailureText(result));
    return false;
  }
  ShowMounted(*name, true);
  return true;
}

bool CardOperations::DismountSelectedCard() {
  const std::optional<std::u16string> name = SelectedName();
  if (!name) return false;
  const DismountResult result = engine_.Dismount(*name, window_);
  if (result != DismountResult::Dismounted) {
    TellFailure(FailureText(result));
    return false;
  }
  // File explorers drop the card's folder on this.
  broadcast_.SendNotifyToAllWindows(kDeviceChangeMessage, 0, 0);
  ShowMounted(*name, false);
  return true;
}

void CardOperations::ExploreSelectedCard() {
  platform::StartProgram(u"fexplore", u"\\" + rows_.SelectedName());
}

}  // namespace engine
