// The card list store: the system's one persistent list of cards, one registry subkey per card
// under HKEY_CURRENT_USER "\Software\QUARNEL\Tessaline\Velnor\Card List\", named after the card
// and holding the card file's path as "FileName". The main program writes it; the explorer
// integration reads it from its own process.
//
// Card names and paths compare exactly, case included, while the registry folds case in subkey
// names: adding a name that differs from a listed one only in case writes into that subkey.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/Device.h"
#include "platform/registry/Registry.h"
#include "skin/RegSettings.h"

namespace engine {

inline constexpr std::u16string_view kCardListKey = u"\\Software\\QUARNEL\\Tessaline\\Velnor\\Card List\\";
inline constexpr std::u16string_view kCardFileNameValue = u"FileName";

struct ListedCard {
  std::u16string name;
  std::u16string file;

  bool operator==(const ListedCard&) const = default;
};

class CardListStore {
 public:
  // All three must outlive the store. "FileName" is read and written through the settings
  // store, which keeps the text of the last registry fault.
  CardListStore(platform::Registry& registry, CRegSettings& settings, const platform::Device& device);

  // The store on the program's process-wide registry, settings store and device.
  static CardListStore ForThisProcess();

  // Every listed card with a readable "FileName", in enumeration order; empty when the key is
  // missing.
  std::vector<ListedCard> ListAllCards() const;
  // The listed card with exactly this name, whether or not its card file exists.
  std::optional<ListedCard> FindCard(std::u16string_view name) const;
  // The listed cards whose card file exists at this moment.
  std::vector<ListedCard> ListExistingCards() const;

  // True when a listed card has exactly this name and its card file exists, or has exactly
  // this card file path and that file exists.
  bool IsCardListed(std::u16string_view name, std::u16string_view cardFilePath) const;
  // False when the pair is already listed or the name cannot be a subkey name; otherwise
  // whether "FileName" could be written.
  bool AddCardToList(std::u16string_view name, std::u16string_view cardFilePath);
  // Removes a card only while its card file exists, so callers remove it before deleting files.
  bool RemoveCardFromList(std::u16string_view name);

 private:
  bool CardFileExists(std::u16string_view path) const;
  std::u16string SubkeyPath(std::u16string_view name) const;

  platform::Registry& registry_;
  CRegSettings& settings_;
  const platform::Device& device_;
};

}  // namespace engine
