/*
 * Builds the list by walking the storage manager's stores, keeping those whose device name and
 * profile mark them as storage cards, opening each store with its partitions, mounting the
 * partitions and recording their volume names both per store and in one flat names list.
 * FindPartitionOfPath later maps a device path to one of those partition handles by the path's
 * first folder, searching stores and partitions in the order they were taken.
 */
#include "engine/storagecard/StorageCardList.h"

#include "platform/core/Text.h"

namespace engine {
namespace {

constexpr std::u16string_view kStorageCardDevicePrefix = u"DSK";
// Profiles that are no storage card: the built-in flash store and this product's mounted cards.
constexpr std::u16string_view kBuiltInStoreProfile = u"TRUE";
constexpr std::u16string_view kCardStoreProfile = u"QuarnelSD";

// Reads a fixed-size name field of the storage manager's records as text no longer than the
// array's N characters.
template <std::size_t N>
std::u16string_view FieldText(const char16_t (&field)[N]) {
  return {field, platform::BoundedLength(field, N)};
}

bool IsStorageCardStore(const platform::STOREINFO& info) {
  const std::u16string_view profile = FieldText(info.szProfileName);
  return BeginsWith(FieldText(info.szDeviceName), kStorageCardDevicePrefix) &&
         !BeginsWith(profile, kBuiltInStoreProfile) && !BeginsWith(profile, kCardStoreProfile);
}

std::u16string_view WithoutLeadingBackslashes(std::u16string_view text) {
  const std::size_t first = text.find_first_not_of(u'\\');
  return first == std::u16string_view::npos ? std::u16string_view{} : text.substr(first);
}

platform::STOREINFO NewStoreInfo() {
  platform::STOREINFO info{};
  info.cbSize = sizeof(info);
  return info;
}

platform::PARTINFO NewPartInfo() {
  platform::PARTINFO info{};
  info.cbSize = sizeof(info);
  return info;
}

}  // namespace

bool BeginsWith(std::u16string_view name, std::u16string_view text) { return name.find(text) == 0; }

bool StorageCardList::EnumerateStorageCards() {
  ReleaseStorageCards();
  platform::STOREINFO info = NewStoreInfo();
  const OwnedStoreHandle search(calls_, calls_.FindFirstStore(&info), OwnedStoreHandle::Kind::StoreSearch);
  if (!search.isValid()) return false;
  // Each record is reset with its cbSize before the next call, as the first one was.
  const auto next = [&] {
    info = NewStoreInfo();
    return calls_.FindNextStore(search.get(), &info);
  };
  bool allSearched = true;
  do {
    // In a do-while, continue jumps to the loop condition, so a skipped store still advances the
    // search.
    if (!IsStorageCardStore(info)) continue;
    StoreEntry store;
    store.handle = OwnedStoreHandle(calls_, calls_.OpenStore(FieldText(info.szDeviceName)));
    if (!store.handle.isValid()) continue;
    store.partitionCount = info.dwPartitionCount;
    // A store whose partitions cannot be searched is left out and the result turns false, while
    // the search goes on to the next store.
    if (!TakePartitions(store)) {
      allSearched = false;
      continue;
    }
    stores_.push_back(std::move(store));
    if (stores_.size() == kMaxStorageCardStores) break;
  } while (next());
  return allSearched;
}

bool StorageCardList::TakePartitions(StoreEntry& store) {
  platform::PARTINFO info = NewPartInfo();
  const OwnedStoreHandle search(calls_, calls_.FindFirstPartition(store.handle.get(), &info),
                                OwnedStoreHandle::Kind::PartitionSearch);
  if (!search.isValid()) return false;
  const auto next = [&] {
    info = NewPartInfo();
    return calls_.FindNextPartition(search.get(), &info);
  };
  do {
    // Stops at nine partitions or at the count the store record gave, whichever comes first.
    if (store.partitions.size() == kMaxStorageCardPartitions || store.partitions.size() >= store.partitionCount) break;
    OwnedStoreHandle partition(calls_, calls_.OpenPartition(store.handle.get(), FieldText(info.szPartitionName)));
    if (!partition.isValid()) continue;
    (void)calls_.MountPartition(partition.get());
    // Mounted now, the partition reports the volume name it has.
    platform::PARTINFO mounted = NewPartInfo();
    // When the mounted partition's own record cannot be read, the volume name from the search
    // record stands.
    const std::u16string volumeName(calls_.GetPartitionInfo(partition.get(), &mounted) ? FieldText(mounted.szVolumeName)
                                                                                        : FieldText(info.szVolumeName));
    names_.push_back(volumeName);
    store.partitions.push_back({volumeName, std::move(partition)});
  } while (next());
  return true;
}

void StorageCardList::ReleaseStorageCards() {
  stores_.clear();
  names_.clear();
}

std::optional<StorageCardList::PathOnCard> StorageCardList::FindPartitionOfPath(std::u16string_view path) const {
  std::u16string remainder(WithoutLeadingBackslashes(path));
  if (remainder.empty()) return std::nullopt;
  // The trailing backslash makes the find below always succeed and rest always end with one: for
  // \Storage Card\Velnor the remainder becomes Storage Card\Velnor\, the first folder Storage Card
  // and rest Velnor\, while a bare \Storage Card gives an empty rest.
  if (remainder.back() != u'\\') remainder.push_back(u'\\');
  const std::size_t end = remainder.find(u'\\');
  const std::u16string_view firstFolder = std::u16string_view(remainder).substr(0, end);
  for (const StoreEntry& store : stores_) {
    for (const PartitionEntry& partition : store.partitions) {
      // Volume names such as \Storage Card lose their leading backslashes before the comparison;
      // the first matching partition wins.
      if (platform::EqualsNoCase(WithoutLeadingBackslashes(partition.volumeName), firstFolder)) {
        return PathOnCard{partition.handle.get(), remainder.substr(end + 1)};
      }
    }
  }
  return std::nullopt;
}

}  // namespace engine
