/*
 * Builds and reads the key file. WriteKeyFile hashes the password, wraps the card key, places the
 * digest bytes and the wrapped low bytes among random filler at fixed positions, and writes all
 * 1024 bytes at once. ReadKeyFile reads the file back, compares the digest and unwraps the
 * sign-extended key units. ChangeKeyFilePassword reads with the old password, makes sure the new
 * wrapping survives the store and read back, and then writes. Digests, wrapped keys and file bytes
 * are wiped once they have served.
 */
#include "engine/KeyFile.h"

#include <cstdlib>
#include <optional>

#include "platform/core/Wipe.h"
#include "platform/core/Clock.h"
#include "platform/files/File.h"
#include "platform/files/FileOperations.h"

namespace engine {
namespace {

using KeyFileBytes = std::array<std::byte, kKeyFileSize>;

// Runs at compile time. An overlap would let a key byte overwrite a digest byte, and a position of
// 1024 or more would fall outside the file.
constexpr bool PositionsAreDistinctAndInside() {
  std::array<bool, kKeyFileSize> taken{};
  for (const auto& table : {kDigestPositions, kKeyPositions}) {
    for (std::uint16_t position : table) {
      if (position >= kKeyFileSize || taken[position]) return false;
      taken[position] = true;
    }
  }
  return true;
}
static_assert(PositionsAreDistinctAndInside());

// How a stored byte comes back as a code unit: sign-extended.
char16_t ReadBackUnit(std::byte stored) {
  // Example: a stored 0x9A becomes -102 as a signed byte and reads back as 0xFF9A, while 0x41
  // reads back as 0x0041.
  return static_cast<char16_t>(static_cast<std::int16_t>(static_cast<std::int8_t>(stored)));
}

// Only the low eight bits are stored, so any high byte of a unit is lost.
std::byte LowByte(char16_t unit) { return static_cast<std::byte>(unit & 0xFF); }

// The wrapped key as it would be read back after being stored.
WrappedCardKey AsReadBack(const WrappedCardKey& wrapped) {
  // Passes each unit through the same low-byte store and sign-extended read that a real key file
  // applies.
  WrappedCardKey readBack{};
  for (std::size_t i = 0; i < kCardKeyLength; ++i) readBack[i] = ReadBackUnit(LowByte(wrapped[i]));
  return readBack;
}

bool DigestsMatch(const KeyFileBytes& file, const Md5Digest& digest) {
  // No early exit: the comparison takes the same time wherever the first difference lies.
  unsigned difference = 0;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    difference |= std::to_integer<unsigned>(file[kDigestPositions[i]]) ^ digest[i];
  }
  return difference == 0;
}

}  // namespace

// Example: u"\\Cards\\x.nbl" becomes u"\\Cards\\x.sys". The search is case-sensitive, and a path
// with no ".nbl" comes back unchanged.
std::u16string KeyFilePathOf(std::u16string_view cardFilePath) {
  constexpr std::u16string_view kCardExtension = u".nbl";
  constexpr std::u16string_view kKeyExtension = u".sys";
  std::u16string path;
  std::size_t start = 0;
  // Each match appends the text since the previous match plus ".sys", and the search resumes just
  // past the match.
  for (std::size_t found; (found = cardFilePath.find(kCardExtension, start)) != std::u16string_view::npos;) {
    path.append(cardFilePath.substr(start, found - start)).append(kKeyExtension);
    start = found + kCardExtension.size();
  }
  path.append(cardFilePath.substr(start));
  return path;
}

bool WriteKeyFile(const platform::Device& device, std::u16string_view keyFilePath, std::u16string_view password,
                  CardKey& key, bool generate) {
  if (!IsUsablePassword(password)) return false;
  Md5Digest digest = PasswordDigest(password);
  if (generate) key = GenerateCardKey();
  std::optional<WrappedCardKey> wrapped = WrapCardKey(password, key);

  KeyFileBytes bytes;
  // Seeding with the tick count gives writes made at different ticks different filler.
  std::srand(platform::GetTickCount());
  for (std::byte& filler : bytes) filler = static_cast<std::byte>(std::rand() & 0xFF);
  // Filler is laid down first and then overwritten at the fixed positions. The positions are
  // distinct, so the digest and the key never overwrite each other.
  for (std::size_t i = 0; i < digest.size(); ++i) bytes[kDigestPositions[i]] = static_cast<std::byte>(digest[i]);
  for (std::size_t i = 0; i < kCardKeyLength; ++i) bytes[kKeyPositions[i]] = LowByte((*wrapped)[i]);
  // Replaced whole or not at all: a key file cut short by a full disk would lose the card.
  const bool written = platform::WriteFileWhole(device, keyFilePath, bytes);
  // Runs whether or not the write succeeded.
  platform::WipeContents(bytes);
  platform::WipeContents(digest);
  platform::WipeContents(*wrapped);
  return written;
}

bool ReadKeyFile(const platform::Device& device, std::u16string_view keyFilePath, std::u16string_view password,
                 CardKey& key) {
  if (!IsUsablePassword(password)) return false;
  std::optional<platform::File> file = platform::File::Open(device, keyFilePath, "rb");
  if (!file) return false;
  KeyFileBytes bytes;
  // A short read fails the size check below, and && then skips the digest comparison.
  const std::size_t read = file->Read(bytes);
  // Closes the file before any hashing or unwrapping.
  file.reset();

  Md5Digest digest = PasswordDigest(password);
  bool confirmed = read == bytes.size() && DigestsMatch(bytes, digest);
  if (confirmed) {
    WrappedCardKey stored{};
    // Rebuilds each unit with the same sign extension that a mount sees.
    for (std::size_t i = 0; i < kCardKeyLength; ++i) stored[i] = ReadBackUnit(bytes[kKeyPositions[i]]);
    std::optional<CardKey> unwrapped = UnwrapCardKey(password, stored);
    key = *unwrapped;
    platform::WipeContents(stored);
  }
  // Wiped whether or not the password was confirmed.
  platform::WipeContents(bytes);
  platform::WipeContents(digest);
  return confirmed;
}

bool ChangeKeyFilePassword(const platform::Device& device, std::u16string_view keyFilePath,
                           std::u16string_view oldPassword, std::u16string_view newPassword) {
  // Checked first, so an unusable new password costs no read of the file.
  if (!IsUsablePassword(newPassword)) return false;
  CardKey key;
  // The key receives the card key only when the old password's digest matches.
  if (!ReadKeyFile(device, keyFilePath, oldPassword, key)) return false;

  // Under some passwords a wrapped unit of 0x80 or more would come back sign-extended as
  // another card key, and the card's sectors would no longer decipher.
  std::optional<WrappedCardKey> wrapped = WrapCardKey(newPassword, key);
  // Simulates the store-and-read round trip under the new password. An empty optional also
  // compares unequal to key and is refused.
  const std::optional<CardKey> readBack = UnwrapCardKey(newPassword, AsReadBack(*wrapped));
  platform::WipeContents(*wrapped);
  if (readBack != key) return false;

  // generate is false, so the same card key is wrapped again, this time under the new password.
  return WriteKeyFile(device, keyFilePath, newPassword, key, false);
}

}  // namespace engine
