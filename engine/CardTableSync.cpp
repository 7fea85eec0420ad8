/*
 * Builds the card table and rows from the mounted cards the protocol reports, measuring each
 * folder for its used bytes, then from the listed cards whose file exists and that are not
 * mounted, reading their card file headers. Later calls update records and rows together, finding
 * both by the mount folder name, which equals the card name.
 */
#include "engine/CardTableSync.h"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/CardDismount.h"
#include "engine/CardHeader.h"
#include "engine/DisplayTexts.h"
#include "platform/files/FileOperations.h"

namespace engine {
namespace {

// Capacity of the handle array MountedCards fills; a larger count from the protocol is cut to
// this.
constexpr std::size_t kMaxMountedCards = 128;

// Exact comparison, case included, like the card table's lookups.
bool Contains(const std::vector<std::u16string>& folders, std::u16string_view name) {
  return std::find(folders.begin(), folders.end(), name) != folders.end();
}

}  // namespace

CardTableSync::CardTableSync(CardTable& table, CardRows& rows, const MountProtocol& protocol,
                             const CardListStore& cardList, const platform::Device& device, MeasureFolder measure)
    : table_(table),
      rows_(rows),
      protocol_(protocol),
      cardList_(cardList),
      device_(device),
      measure_(std::move(measure)) {}

CardTableSync::CardTableSync(CardTable& table, CardRows& rows, const MountProtocol& protocol,
                             const CardListStore& cardList, const platform::Device& device)
    : CardTableSync(table, rows, protocol, cardList, device, MeasureOnDevice(device)) {}

std::uint32_t CardTableSync::LoadCardTable() {
  const std::vector<MountedCard> mounted = MountedCards();
  std::vector<std::u16string> activeFolders;
  for (const MountedCard& card : mounted) {
    MountInfo info;
    protocol_.GetMountInfoByFolder(card.folder, info);
    // A mounted card's name is its folder, the same text the table and rows are searched by later.
    AddMountedCard(card.folder, card.file, info.size, info.passwordRequired, info.timeout);
    activeFolders.push_back(card.folder);
  }

  std::uint32_t unmountedCount = 0;
  for (const ListedCard& listed : cardList_.ListExistingCards()) {
    // A mounted listed card is already in the table from the first pass; this keeps it from
    // appearing twice.
    if (Contains(activeFolders, listed.name)) continue;
    AddUnmountedCard(listed.name, listed.file);
    ++unmountedCount;
  }

  if (rows_.RowCount() > 0) rows_.SelectAndFocusRow(0);
  // The total counts every mount the protocol reported, including any AddMountedCard skipped
  // because its folder could not be measured. It also counts every listed card passed to
  // AddUnmountedCard, whether or not its header could be read.
  return static_cast<std::uint32_t>(mounted.size()) + unmountedCount;
}

void CardTableSync::AddMountedCard(std::u16string_view folder, std::u16string_view cardFilePath, std::uint32_t size,
                                   std::uint32_t passwordRequired, std::uint32_t timeout) {
  // Without a measurement the card gets no record or row.
  const std::optional<platform::DiskSpace> space = measure_(folder);
  if (!space) return;
  CardRecord record;
  record.name = folder;
  record.file = cardFilePath;
  record.mounted = true;
  record.size = size;
  record.sizeText = MountedSizeText(size);
  record.used = UsedBytes(size, *space);
  record.timeout = timeout;
  record.usedText = MountedUsedText(record.used);
  record.passwordRequired = passwordRequired;
  table_.AppendRecord(record);
  AppendRowFor(record);
}

void CardTableSync::AddUnmountedCard(std::u16string_view name, std::u16string_view cardFilePath) {
  // An unreadable header leaves the card out of the table and rows.
  const std::optional<CardHeaderReading> reading = ReadCardHeader(device_, cardFilePath);
  if (!reading) return;
  CardRecord record;
  record.name = name;
  record.file = cardFilePath;
  record.mounted = false;
  record.size = reading->header.size;
  record.sizeText = reading->sizeText;
  record.used = reading->header.used;
  record.timeout = reading->header.timeout;
  record.usedText = reading->usedText;
  record.passwordRequired = reading->header.passwordRequired;
  table_.AppendRecord(record);
  AppendRowFor(record);
}

void CardTableSync::AppendRowFor(const CardRecord& record) {
  rows_.AppendRow(CardRow{.mounted = record.mounted,
                          .passwordRequired = record.passwordRequired != 0,
                          .name = record.name,
                          .sizeText = record.sizeText,
                          .usedText = record.usedText});
}

void CardTableSync::RefreshUsage() {
  for (const MountedCard& card : MountedCards()) {
    const std::optional<platform::DiskSpace> space = measure_(card.folder);
    // A folder that cannot be measured is skipped and keeps its old figures.
    if (!space) continue;
    std::optional<CardRecord> record = table_.FindRecordByName(card.folder);
    // A mount the table does not know ends the refresh; the next resync or restart catches up.
    if (!record) return;
    const std::uint32_t used = UsedBytes(record->size, *space);
    // Unchanged usage writes nothing, so rows are only touched when the number moved.
    if (used == record->used) continue;
    record->used = used;
    record->usedText = MountedUsedText(used);
    table_.UpdateRecordByName(card.folder, *record);
    if (const std::optional<std::size_t> row = rows_.FindRow(card.folder)) {
      rows_.SetRowUsedText(*row, record->usedText);
    }
  }
}

void CardTableSync::TakeMountChangeNotice() {
  const std::optional<std::u16string> folder = ReadMountChangeNotice(device_);
  // Each step needs the one before: no notice, no matching row or no matching record means nothing
  // changes apart from deleting the notice file.
  const std::optional<std::size_t> row = folder ? rows_.FindRow(*folder) : std::nullopt;
  std::optional<CardRecord> record = row ? table_.FindRecordByName(*folder) : std::nullopt;
  if (row && record) {
    // The notice toggles the state the row shows. A row shown mounted becomes unmounted, and its
    // figures are written back to the card file header; otherwise it becomes mounted, with no
    // header write.
    if (rows_.RowShowsMounted(*row)) {
      rows_.ShowRowMounted(*row, false);
      record->mounted = false;
      table_.UpdateRecordByName(*folder, *record);
      // A card file that cannot be opened keeps its old header; the row is right either way.
      WriteCardHeader(device_, table_.FilePathByName(*folder),
                      CardHeader{.size = record->size,
                                 .used = record->used,
                                 .passwordRequired = record->passwordRequired,
                                 .timeout = record->timeout});
    } else {
      rows_.ShowRowMounted(*row, true);
      record->mounted = true;
      table_.UpdateRecordByName(*folder, *record);
    }
  }
  // The notice file is deleted on every path, so each notice is taken only once.
  platform::DeleteFile(device_, kMountChangeNoticeFile);
}

std::vector<MountedCard> CardTableSync::MountedCards() const {
  std::array<std::uint32_t, kMaxMountedCards> handles{};
  const std::size_t count = std::min<std::size_t>(protocol_.ListMountedHandles(handles), kMaxMountedCards);
  std::vector<MountedCard> cards(count);
  for (std::size_t i = 0; i < count; ++i) protocol_.GetMountByHandle(handles[i], cards[i]);
  return cards;
}

// Only clears mounted flags for records whose folder is no longer among the mounts; it never marks
// a record mounted.
void CardTableSync::ResyncMountedFlags() {
  std::vector<std::u16string> folders;
  for (MountedCard& card : MountedCards()) folders.push_back(std::move(card.folder));
  for (std::size_t i = 0; i < table_.size(); ++i) {
    CardRecord record = table_[i];
    if (!record.mounted || Contains(folders, record.name)) continue;
    record.mounted = false;
    table_.SetRecordAt(i, record);
    if (const std::optional<std::size_t> row = rows_.FindRow(record.name)) rows_.ShowRowMounted(*row, false);
  }
}

}  // namespace engine
