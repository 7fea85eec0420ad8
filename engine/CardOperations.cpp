#include "engine/CardOperations.h"

#include "engine/CardHeader.h"
#include "engine/KeyFile.h"
#include "platform/core/Wipe.h"
#include "platform/process/ProgramStart.h"

namespace engine {
namespace {

// The wait cursor for as long as a mount or dismount blocks the window.
class WaitCursor {
 public:
  explicit WaitCursor(CardOperationsWindow& window) : window_(window) { window_.BeginWaitCursor(); }
  ~WaitCursor() { window_.EndWaitCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  CardOperationsWindow& window_;
};

// A password typed by the user, cleared from memory when it goes.
class PasswordText {
 public:
  explicit PasswordText(std::u16string text) : text_(std::move(text)) {}
  ~PasswordText() { platform::WipeContents(text_); }
  PasswordText(const PasswordText&) = delete;
  PasswordText& operator=(const PasswordText&) = delete;
  std::u16string_view view() const { return text_; }

 private:
  std::u16string text_;
};

}  // namespace

CardOperations::CardOperations(CardTable& table, CardRows& rows, MountProtocol& protocol,
                               const platform::Device& device, CardOperationsWindow& window,
                               platform::Broadcast& broadcast)
    : table_(table), rows_(rows), protocol_(protocol), device_(device), window_(window), broadcast_(broadcast) {}

std::optional<CardKey> CardOperations::CardKeyFor(const CardRecord& record) {
  if (record.passwordRequired == 0) return CardKey(kNoPasswordKey);
  const PasswordText password(window_.AskPassword());
  if (password.view().empty()) {
    window_.ShowMessage(kMountEmptyPasswordText, kMessageIconError);
    return std::nullopt;
  }
  CardKey key;
  if (!ReadKeyFile(device_, KeyFilePathOf(table_.FilePathByName(record.name)), password.view(), key) ||
      key[0] == 0) {
    window_.ShowMessage(kPasswordInvalidText, kMessageIconError);
    return std::nullopt;
  }
  return key;
}

void CardOperations::ShowMounted(std::u16string_view name, bool mounted) {
  if (const std::optional<std::size_t> row = rows_.FindRow(name)) rows_.ShowRowMounted(*row, mounted);
  if (std::optional<CardRecord> record = table_.FindRecordByName(name)) {
    record->mounted = mounted;
    table_.UpdateRecordByName(name, *record);
  }
}

bool CardOperations::MountSelectedCard() {
  const std::u16string name = rows_.SelectedName();
  if (name.empty()) {
    window_.ShowMessage(kSelectCardText, kMessageIconError);
    return false;
  }
  const std::optional<CardRecord> record = table_.FindRecordByName(name);
  if (!record || record->file.empty()) {
    window_.ShowMessage(kMountNoSourceText, kMessageIconError);
    return false;
  }
  // A second driver instance over the same card file would corrupt its file system.
  if (protocol_.FindHandleByFolder(name) != 0) {
    ShowMounted(name, true);
    return true;
  }
  const std::optional<CardKey> key = CardKeyFor(*record);
  if (!key) return false;
  std::uint32_t handle = 0;
  {
    const WaitCursor waiting(window_);
    handle = protocol_.MountCard(record->file, name, key->view(), record->size, record->timeout);
  }
  if (handle == 0) {
    window_.ShowMessage(kMountFailedText, kMessageIconError);
    return false;
  }
  ShowMounted(name, true);
  return true;
}

bool CardOperations::DismountSelectedCard() {
  const std::u16string name = rows_.SelectedName();
  if (name.empty()) {
    window_.ShowMessage(kSelectCardText, kMessageIconError);
    return false;
  }
  const std::uint32_t handle = protocol_.FindHandleByFolder(name);
  if (handle == 0) {
    window_.ShowMessage(kDismountFailedText, kMessageIconError);
    return false;
  }
  {
    const WaitCursor waiting(window_);
    protocol_.DismountCard(handle);
  }
  // File explorers drop the card's folder on this.
  broadcast_.SendNotifyToAllWindows(kDeviceChangeMessage, 0, 0);
  ShowMounted(name, false);
  if (const std::optional<CardRecord> record = table_.FindRecordByName(name)) {
    // The used space measured while mounted is kept in the file; a file that cannot be opened
    // keeps its old header.
    WriteCardHeader(device_, record->file,
                    CardHeader{.size = record->size,
                               .used = record->used,
                               .passwordRequired = record->passwordRequired,
                               .timeout = record->timeout});
  }
  return true;
}

void CardOperations::ExploreSelectedCard() {
  platform::StartProgram(u"fexplore", u"\\" + rows_.SelectedName());
}

}  // namespace engine
