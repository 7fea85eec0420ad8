// The card key: the 16 characters that the driver turns into a card's cipher key. A card with a
// password gets a random one, kept wrapped under the password in the card's key file; a card
// without a password uses the fixed no-password key.
//
// Passwords take part one byte per character, so only characters below U+0100 are usable; the
// operations here refuse any other password rather than mapping it.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "engine/Md5.h"

namespace engine {

inline constexpr std::size_t kCardKeyLength = 16;

// The card key of every card made without a password, and the sign that a card needs none.
// Cards made under it must stay mountable: it never changes.
inline constexpr std::u16string_view kNoPasswordKey = u"MORVATE902817364";

// The characters of generated card keys: the ASCII letters and digits without the easily
// confused capital I and small l. Key files hold the card key itself, so changing this list
// would not affect existing cards.
inline constexpr std::u16string_view kCardKeyAlphabet = u"ABCDEFGHJKLMNOPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz0123456789";

// 16 code units, zero when not set. Every copy keeps its page out of swap where the system
// allows, and wipes itself when it goes out of scope.
class CardKey {
 public:
  CardKey();
  // The first 16 code units of the text; a shorter text leaves the rest zero.
  explicit CardKey(std::u16string_view text);
  CardKey(const CardKey& other);
  CardKey& operator=(const CardKey&) = default;
  ~CardKey();

  char16_t& operator[](std::size_t index) { return units_[index]; }
  char16_t operator[](std::size_t index) const { return units_[index]; }
  // The 16 code units, as handed to the driver.
  std::u16string_view view() const { return {units_.data(), units_.size()}; }
  bool IsNoPasswordKey() const { return view() == kNoPasswordKey; }

  bool operator==(const CardKey& other) const { return units_ == other.units_; }

 private:
  std::array<char16_t, kCardKeyLength> units_{};
};

// The card key as stored in a key file, transformed under the password.
using WrappedCardKey = std::array<char16_t, kCardKeyLength>;

// True when every character is below U+0100.
bool IsUsablePassword(std::u16string_view password);

// MD5 of the low bytes of the password's first 255 characters.
Md5Digest PasswordDigest(std::u16string_view password);

// 16 characters of the key alphabet, drawn uniformly from the operating system's random
// source. Throws std::system_error when that source cannot be read: a weak key is never made.
CardKey GenerateCardKey();

// The key file's transform of the card key under the password, and its inverse. Nothing for a
// password with a character of U+0100 or above. An empty password leaves the key as it is.
std::optional<WrappedCardKey> WrapCardKey(std::u16string_view password, const CardKey& key);
std::optional<CardKey> UnwrapCardKey(std::u16string_view password, const WrappedCardKey& wrapped);

}  // namespace engine
