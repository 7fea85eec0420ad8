/*
 * Checks names for new entries, splits a long name into the pieces stored before its short entry,
 * and puts those pieces back together while a folder is read. MakeLongEntries emits the piece with
 * the highest ordinal first, flagged as last, and counts down to ordinal 1; LongNameCollector::Add
 * accepts pieces only in that same order with one checksum. Take must follow the piece with
 * ordinal 1 directly and checks the short entry's checksum before any name is returned.
 */
#include "platform/storage/fat/LongName.h"

#include <algorithm>

namespace platform::storage::fat {

Status ValidateName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return StorageError::InvalidName;
  if (name.size() > kMaxLongNameLength) return StorageError::NameTooLong;
  for (char16_t c : name) {
    if (c < 0x20 || std::u16string_view(u"\"*/:<>?\\|").find(c) != std::u16string_view::npos) {
      return StorageError::InvalidName;
    }
  }
  if (name.back() == u'.' || name.back() == u' ') return StorageError::InvalidName;
  return {};
}

std::vector<LongEntry> MakeLongEntries(std::u16string_view name, std::uint8_t checksum) {
  // The piece count rounds up: with 13-character pieces, a 27-character name needs (27 + 12) / 13
  // = 3. An empty name gives 0, and the loop below then makes no pieces.
  const auto count = static_cast<std::uint32_t>((name.size() + kLongNameCharsPerEntry - 1) / kLongNameCharsPerEntry);
  std::vector<LongEntry> pieces;
  for (std::uint32_t ordinal = count; ordinal >= 1; --ordinal) {
    LongEntry piece;
    piece.ordinal = static_cast<std::uint8_t>(ordinal | (ordinal == count ? kLongNameLastFlag : 0));
    piece.checksum = checksum;
    const std::size_t start = (ordinal - 1) * static_cast<std::size_t>(kLongNameCharsPerEntry);
    for (std::size_t i = 0; i < kLongNameCharsPerEntry; ++i) {
      const std::size_t at = start + i;
      // The zero goes only at index name.size() and every later slot gets padding. A name that
      // fills its last piece exactly never reaches that index within the piece, so it gets no
      // terminator.
      piece.chars[i] = at < name.size() ? name[at] : (at == name.size() ? u'\0' : kLongNamePadding);
    }
    pieces.push_back(piece);
  }
  return pieces;
}

void LongNameCollector::Add(const LongEntry& piece) {
  const std::uint8_t ordinal = piece.ordinal & kLongNameOrdinalMask;
  const bool last = (piece.ordinal & kLongNameLastFlag) != 0;
  // Any piece flagged last with an ordinal in range starts a new name and throws away a partial
  // one.
  const bool starts = last && ordinal >= 1 && ordinal <= kMaxLongNameEntries;
  // A continuation must carry exactly the ordinal that was expected next, and the checksum the
  // starting piece carried.
  const bool continues = !last && nextOrdinal_ != 0 && ordinal == nextOrdinal_ && piece.checksum == checksum_;
  // Any piece at all arriving after ordinal 1 undoes the completed name.
  complete_ = false;
  if (!starts && !continues) {
    // After a piece out of order, everything is ignored until the next piece flagged last.
    nextOrdinal_ = 0;
    return;
  }
  if (starts) {
    pieces_ = ordinal;
    checksum_ = piece.checksum;
  }
  // Piece k fills characters from (k - 1) times the piece size. The range check on the starting
  // ordinal keeps this inside chars_.
  std::copy(piece.chars.begin(), piece.chars.end(), chars_.begin() + (ordinal - 1) * kLongNameCharsPerEntry);
  nextOrdinal_ = static_cast<std::uint8_t>(ordinal - 1);
  complete_ = ordinal == 1;  // then nothing more may follow but the short entry
}

std::optional<std::u16string> LongNameCollector::Take(std::uint8_t checksum) {
  const bool complete = complete_ && checksum == checksum_;
  // Resetting before the check means a failed Take also drops the gathered pieces.
  Reset();
  if (!complete) return std::nullopt;
  const std::size_t capacity = pieces_ * static_cast<std::size_t>(kLongNameCharsPerEntry);
  // The name ends at the first zero. With no zero it runs to the full capacity of the pieces
  // gathered, so older characters beyond them are never read.
  const auto end = std::find(chars_.begin(), chars_.begin() + static_cast<std::ptrdiff_t>(capacity), u'\0');
  std::u16string name(chars_.begin(), end);
  if (name.empty() || name.size() > kMaxLongNameLength) return std::nullopt;
  return name;
}

}  // namespace platform::storage::fat
