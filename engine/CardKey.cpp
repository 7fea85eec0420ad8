/*
 * Implements the card key. It is kept in memory locked out of swap and wiped on destruction.
 * Passwords are checked and digested, keys are drawn with rejection sampling from the system
 * random source, and the reversible wrap transform links a card key to its password.
 */
#include "engine/CardKey.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

#include "platform/core/ProcessProtection.h"
#include "platform/core/Wipe.h"

namespace engine {
namespace {

// Passwords longer than this are digested over their first 255 characters only.
constexpr std::size_t kDigestedCharacters = 255;

// Bytes below this multiple of the alphabet's size map onto it without bias.
constexpr unsigned kUnbiasedLimit = 256 / kCardKeyAlphabet.size() * kCardKeyAlphabet.size();

constexpr bool AllDistinct(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.find(text[i], i + 1) != std::u16string_view::npos) return false;
  }
  return true;
}
static_assert(kCardKeyAlphabet.size() == 60 && AllDistinct(kCardKeyAlphabet));
static_assert(kNoPasswordKey.size() == kCardKeyLength);

// getrandom may fill fewer bytes than asked, so the loop continues from where it stopped. EINTR
// retries, and any other error throws.
void FillRandom(std::span<std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::getrandom(bytes.data() + done, bytes.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    done += static_cast<std::size_t>(n);
  }
}

char16_t XorOfAll(std::u16string_view password) {
  char16_t x = 0;
  for (char16_t c : password) x ^= c;
  return x;
}

// The swap position of a password character; below 16 for every usable character.
std::size_t SwapPosition(char16_t c) { return static_cast<std::size_t>(c >> 4); }

}  // namespace

CardKey::CardKey() { platform::LockInMemory(units_.data(), sizeof units_); }

CardKey::CardKey(std::u16string_view text) : CardKey() {
  std::copy_n(text.begin(), std::min(text.size(), units_.size()), units_.begin());
}

// The copy delegates to the default constructor so that its own storage is locked before the units
// are copied in.
CardKey::CardKey(const CardKey& other) : CardKey() { units_ = other.units_; }

CardKey::~CardKey() { platform::WipeContents(units_); }

bool IsUsablePassword(std::u16string_view password) {
  return std::all_of(password.begin(), password.end(), [](char16_t c) { return c < 0x100; });
}

Md5Digest PasswordDigest(std::u16string_view password) {
  std::array<std::uint8_t, kDigestedCharacters> bytes{};
  const std::size_t count = std::min(password.size(), kDigestedCharacters);
  // Only the low byte of each character is taken, and characters past 255 do not count.
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(password[i] & 0xFF);
  const Md5Digest digest = ComputeMd5(std::span(bytes).first(count));
  platform::WipeContents(bytes);
  return digest;
}

CardKey GenerateCardKey() {
  CardKey key;
  std::array<std::uint8_t, 32> draws{};
  std::size_t filled = 0;
  while (filled < kCardKeyLength) {
    FillRandom(draws);
    for (std::uint8_t draw : draws) {
      if (filled == kCardKeyLength) break;
      // Example: a draw of 61 is kept and maps to 61 % 60 = 1, which is 'B'.
      if (draw >= kUnbiasedLimit) continue;
      key[filled++] = kCardKeyAlphabet[draw % kCardKeyAlphabet.size()];
    }
  }
  platform::WipeContents(draws);
  return key;
}

// The steps run in this order: a swap for each password character in turn, an XOR of the first
// min(16, length) units with the password, then an XOR of every unit with the XOR of all
// characters. An empty password skips all three.
std::optional<WrappedCardKey> WrapCardKey(std::u16string_view password, const CardKey& key) {
  if (!IsUsablePassword(password)) return std::nullopt;
  WrappedCardKey w{};
  for (std::size_t i = 0; i < kCardKeyLength; ++i) w[i] = key[i];
  for (char16_t c : password) {
    const std::size_t j = SwapPosition(c);
    std::swap(w[j], w[kCardKeyLength - 1 - j]);
  }
  const std::size_t mixed = std::min(kCardKeyLength, password.size());
  for (std::size_t i = 0; i < mixed; ++i) w[i] ^= password[i];
  const char16_t x = XorOfAll(password);
  for (char16_t& unit : w) unit ^= x;
  return w;
}

// Reverses the wrap steps in the opposite order. The swaps replay from the last password character
// to the first, because swaps at overlapping positions do not commute.
std::optional<CardKey> UnwrapCardKey(std::u16string_view password, const WrappedCardKey& wrapped) {
  if (!IsUsablePassword(password)) return std::nullopt;
  CardKey k;
  const char16_t x = XorOfAll(password);
  for (std::size_t i = 0; i < kCardKeyLength; ++i) k[i] = wrapped[i] ^ x;
  const std::size_t mixed = std::min(kCardKeyLength, password.size());
  for (std::size_t i = 0; i < mixed; ++i) k[i] ^= password[i];
  for (auto c = password.rbegin(); c != password.rend(); ++c) {
    const std::size_t j = SwapPosition(*c);
    std::swap(k[j], k[kCardKeyLength - 1 - j]);
  }
  return k;
}

}  // namespace engine
