/*
 * Carries out the main window's card commands: each takes the selected row's name, asks the window
 * for any dialog input, calls the card engine or the card editing functions, and on success
 * updates both the card table and the list rows so row i keeps showing record i. Failures are
 * shown in the window's message box. Except for a properties edit, which may partly succeed, they
 * return before the table or rows change.
 */
#include "engine/CardOperations.h"

#include "engine/CardName.h"
#include "engine/DisplayTexts.h"
#include "platform/process/ProgramStart.h"

namespace engine {
namespace {

// The wait cursor for a scope, however it ends.
class WaitCursor {
 public:
  // BeginWait on construction and EndWait in the destructor stay paired even if the wrapped call
  // throws; copying is deleted so EndWait runs only once.
  explicit WaitCursor(OperationPrompts& prompts) : prompts_(prompts) { prompts_.BeginWait(); }
  ~WaitCursor() { prompts_.EndWait(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  OperationPrompts& prompts_;
};

}  // namespace

// The three failure codes without a plainer reason break out of the switch and share the "Create
// new card failed!" text; a password refusal reuses the password change message.
UserMessage MessageOf(CreateCardError error) {
  switch (error) {
    case CreateCardError::None:
      return {u"", kMessageOk};
    case CreateCardError::NameTaken:
      return {std::u16string(kNameExistsText), kMessageIconInformation};
    case CreateCardError::AlreadyExists:
      return {std::u16string(kCardFileExistsText), kMessageIconInformation};
    case CreateCardError::UnusableName:
      return {std::u16string(kUnusableCardNameText), kMessageIconStop};
    case CreateCardError::UnusablePassword:
      return MessageOf(PasswordChange::NewUnusable);
    case CreateCardError::StorageCardFull:
      return {std::u16string(kStorageCardFullText), kMessageIconStop};
    case CreateCardError::KeyFileFailed:
    case CreateCardError::CardFileFailed:
    case CreateCardError::StorageCardFailed:
      break;
  }
  return {std::u16string(kCreateFailedText), kMessageIconStop};
}

CardOperations::CardOperations(CardTable& table, CardRows& rows, CardEngine& engine, CardOperationsWindow& window,
                               platform::Broadcast& broadcast)
    : table_(table), rows_(rows), engine_(engine), window_(window), broadcast_(broadcast) {}

std::optional<std::u16string> CardOperations::SelectedName(std::u16string_view textWhenNone,
                                                           std::uint32_t styleWhenNone) {
  // An empty name is how CardRows reports no selection; the user is told here, so callers only
  // need to return on an empty result.
  std::u16string name = rows_.SelectedName();
  if (name.empty()) {
    window_.ShowMessage(textWhenNone, styleWhenNone);
    return std::nullopt;
  }
  return name;
}

void CardOperations::TellFailure(std::u16string_view text) { window_.ShowMessage(text, kMessageIconError); }

void CardOperations::Tell(const UserMessage& message) { window_.ShowMessage(message.text, message.style); }

void CardOperations::ReplaceRecord(std::u16string_view name, const CardRecord& record) {
  table_.UpdateRecordByName(name, record);
}

// The row and the record are each updated only if found, so a name missing from one still updates
// the other.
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
  // A card that was already mounted counts as success and is shown mounted as well.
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
  // The mount folder is the root folder plus the card's name, as CardRecord describes.
  platform::StartProgram(u"fexplore", u"\\" + rows_.SelectedName());
}

void CardOperations::ChangePasswordOfSelectedCard() {
  const std::optional<std::u16string> name = SelectedName();
  if (!name) return;
  // The dialog reports its own outcome, so nothing is checked here; the input panel is hidden
  // after it closes.
  window_.RunChangePasswordDialog(table_.FilePathByName(*name));
  window_.HideInputPanel();
}

bool CardOperations::DeleteSelectedCard() {
  const std::optional<std::u16string> name = SelectedName();
  if (!name) return false;
  if (window_.ShowMessage(kDeleteConfirmText, kMessageYesNo) != kAnswerYes) return false;
  if (!engine_.Delete(ListedCard{*name, table_.FilePathByName(*name)}, window_)) {
    TellFailure(kDeleteFailedText);
    return false;
  }
  // The row goes first, then the first table record with the same name, so row and record indexes
  // stay aligned; CardCountChanged then lets the view settle its blank rows and selection.
  if (const std::optional<std::size_t> row = rows_.FindRow(*name)) rows_.RemoveRow(*row);
  for (std::size_t i = 0; i < table_.size(); ++i) {
    if (table_[i].name == *name) {
      table_.RemoveRecordAt(i);
      break;
    }
  }
  rows_.CardCountChanged();
  return true;
}

bool CardOperations::EditPropertiesOfSelectedCard() {
  const std::optional<std::u16string> name = SelectedName();
  if (!name) return false;
  std::optional<CardRecord> record = table_.FindRecordByName(*name);
  if (!record) return false;
  const std::optional<CardProperties> chosen = window_.RunPropertiesDialog(*record);
  if (!chosen) return false;
  bool changed = false;
  // Time-out and name are applied independently: a failure in one is told but does not stop the
  // other, and changed is true when either succeeded.
  if (chosen->timeout != record->timeout) {
    // A mounted card keeps the time-out it was mounted with until it is mounted again.
    if (WriteCardTimeout(engine_.device, record->file, chosen->timeout) == CardEditResult::Done) {
      record->timeout = chosen->timeout;
      changed = true;
    } else {
      TellFailure(kTimeoutFailedText);
    }
  }
  if (chosen->name != record->name) {
    // A mounted card keeps its mount folder until it is mounted again.
    if (RenameListedCard(engine_.cardList, record->name, chosen->name, record->file) == CardEditResult::Done) {
      // The row is looked up under the old name before the record takes the new one.
      if (const std::optional<std::size_t> row = rows_.FindRow(record->name)) rows_.SetRowName(*row, chosen->name);
      record->name = chosen->name;
      changed = true;
    } else {
      TellFailure(kRenameFailedText);
    }
  }
  // The lookup uses the old name still in the table, while the stored record may carry the new
  // name. It runs even when nothing changed, writing back the same values.
  ReplaceRecord(*name, *record);
  return changed;
}

bool CardOperations::ResizeSelectedCard() {
  const std::optional<std::u16string> name = SelectedName(kSelectCardFirstText, kMessageIconInformation);
  if (!name) return false;
  std::optional<CardRecord> record = table_.FindRecordByName(*name);
  if (!record) return false;
  const std::optional<std::uint32_t> newSize = window_.RunResizeDialog(record->file, record->used);
  // A cancelled dialog or an unchanged size writes nothing and reports no change.
  if (!newSize || *newSize == record->size) return false;
  if (WriteResizedHeader(engine_.device, record->file, *newSize) != CardEditResult::Done) {
    TellFailure(kResizeFailedText);
    return false;
  }
  record->size = *newSize;
  record->sizeText = MountedSizeText(*newSize);
  ReplaceRecord(*name, *record);
  if (const std::optional<std::size_t> row = rows_.FindRow(*name)) rows_.SetRowSizeText(*row, record->sizeText);
  return true;
}

bool CardOperations::AddExistingCard() {
  const std::u16string path = window_.RunAddExistingDialog();
  if (path.empty()) return false;
  // The card table holds mounted cards whose entry may have gone from the list.
  for (const CardRecord& record : table_.records()) {
    if (record.file == path) {
      Tell(MessageOf(AddCheck::AlreadyListed, path));
      return false;
    }
  }
  // Only after the table check does the engine check the file and the list; any refusal comes back
  // as an AddCheck, and the user is told about it.
  const AddedCard added = engine::AddExistingCard(engine_.device, engine_.cardList, path);
  if (added.check != AddCheck::Added) {
    Tell(MessageOf(added.check, path));
    return false;
  }
  table_.AppendRecord(added.record);
  rows_.AppendRow(CardRow{.mounted = false,
                          .passwordRequired = added.record.passwordRequired != 0,
                          .name = added.record.name,
                          .sizeText = added.record.sizeText,
                          .usedText = added.record.usedText});
  rows_.CardCountChanged();
  return true;
}

bool CardOperations::CreateNewCard() {
  const std::optional<NewCardRequest> request = window_.RunNewCardWizard(engine_.StoragePositions());
  if (!request) return false;
  CreateCardResult created;
  {
    // The wait cursor ends with this block, before any message box is shown.
    const WaitCursor waiting(window_);
    created = engine_.Create(*request, window_);
  }
  if (created.error != CreateCardError::None) {
    Tell(MessageOf(created.error));
    return false;
  }
  // The record and its row are appended together so they keep the same index.
  table_.AppendRecord(created.record);
  rows_.AppendRow(CardRow{.mounted = false,
                          .passwordRequired = created.record.passwordRequired != 0,
                          .name = created.record.name,
                          .sizeText = created.record.sizeText,
                          .usedText = created.record.usedText});
  rows_.CardCountChanged();
  return true;
}

}  // namespace engine
