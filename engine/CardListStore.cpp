/*
 * Keeps the card list in the current user's registry hive: ListAllCards enumerates the subkeys
 * below the list key and reads each one's "FileName" through the settings store. Every query and
 * change starts from a fresh enumeration, so nothing is cached between calls, and a card counts as
 * present only while the device finds its card file.
 */
#include "engine/CardListStore.h"

#include <cstdint>
#include <utility>

#include "platform/core/Win32Errors.h"

namespace engine {

using platform::ERROR_SUCCESS;
using platform::RootKey;

CardListStore::CardListStore(platform::Registry& registry, CRegSettings& settings, const platform::Device& device)
    : registry_(registry), settings_(settings), device_(device) {}

// Binds the process-wide instances; the store holds references to them, so they must outlive the
// returned value.
CardListStore CardListStore::ForThisProcess() {
  return CardListStore(platform::ThisRegistry(), ThisRegSettings(), platform::ThisDevice());
}

// Example: the name "Work" gives the list key followed by "Work"; the key constant already ends in
// a backslash.
std::u16string CardListStore::SubkeyPath(std::u16string_view name) const {
  std::u16string path(kCardListKey);
  path += name;
  return path;
}

bool CardListStore::CardFileExists(std::u16string_view path) const {
  // An empty path would name the device's root folder; no card file lives there.
  return !path.empty() && device_.Exists(path);
}

std::vector<ListedCard> CardListStore::ListAllCards() const {
  std::vector<ListedCard> cards;
  platform::RegistryKey list;
  if (registry_.OpenKey(RootKey::CurrentUser, kCardListKey, list) != ERROR_SUCCESS) return cards;
  std::uint32_t count = 0;
  // The count is taken once; a subkey that fails to enumerate or has no readable "FileName" is
  // skipped, and the loop goes on.
  if (list.QueryInfo(&count, nullptr) != ERROR_SUCCESS) return cards;

  for (std::uint32_t index = 0; index < count; ++index) {
    ListedCard card;
    if (list.EnumSubkey(index, card.name) != ERROR_SUCCESS) continue;
    if (!settings_.ReadString(RootKey::CurrentUser, SubkeyPath(card.name), card.file, kCardFileNameValue)) continue;
    cards.push_back(std::move(card));
  }
  return cards;
}

std::vector<ListedCard> CardListStore::ListExistingCards() const {
  std::vector<ListedCard> cards = ListAllCards();
  std::erase_if(cards, [this](const ListedCard& card) { return !CardFileExists(card.file); });
  return cards;
}

std::optional<ListedCard> CardListStore::FindCard(std::u16string_view name) const {
  for (ListedCard& card : ListAllCards()) {
    if (card.name == name) return std::move(card);
  }
  return std::nullopt;
}

bool CardListStore::IsCardListed(std::u16string_view name, std::u16string_view cardFilePath) const {
  for (const ListedCard& card : ListAllCards()) {
    // Example: with "A" listed on a missing file, adding "A" at a new path passes unless another
    // entry already names that path and the file exists.
    if (card.name == name && CardFileExists(card.file)) return true;
    if (card.file == cardFilePath && CardFileExists(cardFilePath)) return true;
  }
  return false;
}

bool CardListStore::AddCardToList(std::u16string_view name, std::u16string_view cardFilePath) {
  // The name becomes one subkey below the list: a backslash would make it a path elsewhere.
  if (name.empty() || name.find(u'\\') != std::u16string_view::npos) return false;
  if (IsCardListed(name, cardFilePath)) return false;
  return settings_.WriteString(RootKey::CurrentUser, SubkeyPath(name), cardFilePath, kCardFileNameValue);
}

bool CardListStore::RemoveCardFromList(std::u16string_view name) {
  // An empty path never matches an existing file, so only the name test counts: an entry whose
  // card file is gone is reported as not removed.
  if (!IsCardListed(name, u"")) return false;
  return registry_.DeleteKey(RootKey::CurrentUser, SubkeyPath(name)) == ERROR_SUCCESS;
}

}  // namespace engine
