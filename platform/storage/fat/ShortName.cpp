/*
 * Converts between UTF-16 names and 11-byte short names: the base in bytes 0 to 7 and the
 * extension in 8 to 10, padded with blanks. ChooseShortName first tries the name itself as an
 * exact 8.3 name, which needs no long name. Failing that, it tries the basis name if nothing was
 * lost, and then the basis with ~1, ~2 and onward, asking `taken` each time. Characters are
 * converted to the code page one at a time. ShortNameText turns stored bytes back into text, and
 * FoldShortName gives the form used for comparison.
 */
#include "platform/storage/fat/ShortName.h"

#include <string>

#include "platform/core/Text.h"
#include "platform/storage/fat/FatConstants.h"

namespace platform::storage::fat {
namespace {

constexpr std::uint32_t kBaseLength = 8;
constexpr std::uint32_t kExtensionLength = 3;
// "~999999" takes 7 bytes, leaving one byte of the base.
constexpr std::uint32_t kMaxNumericTail = 999999;

bool IsAsciiLower(std::uint8_t c) { return c >= 'a' && c <= 'z'; }
bool IsAsciiUpper(std::uint8_t c) { return c >= 'A' && c <= 'Z'; }
std::uint8_t AsciiUpper(std::uint8_t c) { return IsAsciiLower(c) ? static_cast<std::uint8_t>(c - 0x20) : c; }
std::uint8_t AsciiLower(std::uint8_t c) { return IsAsciiUpper(c) ? static_cast<std::uint8_t>(c + 0x20) : c; }

// Bytes an 8.3 name may hold (besides letters of either case, which are upper-cased).
bool IsShortNameByte(std::uint8_t c) {
  // Blanks, control bytes and DEL are refused, so a name with a blank is never an exact 8.3 name.
  if (c <= 0x20 || c == 0x7F) return false;
  switch (c) {
    case '"': case '*': case '+': case ',': case '.': case '/': case ':': case ';':
    case '<': case '=': case '>': case '?': case '[': case '\\': case ']': case '|':
      return false;
    default:
      return true;
  }
}

// One character in the code page, or nothing when the code page lacks it.
std::optional<std::uint8_t> ToCodePage(char16_t c) {
  const std::string converted = platform::WideToAnsi(std::u16string_view(&c, 1));
  // A '?' produced for any character but '?' itself counts as a failed conversion, as does any
  // result that is not exactly one byte.
  if (converted.size() != 1 || (converted[0] == '?' && c != u'?')) return std::nullopt;
  return static_cast<std::uint8_t>(converted[0]);
}

enum class PartCase { Upper, Lower, Mixed };

// The case of one part of an exact 8.3 name; nothing when it cannot be one.
std::optional<PartCase> ConvertPart(std::u16string_view part, std::string& out) {
  bool lower = false;
  bool upper = false;
  bool nonAscii = false;
  for (char16_t c : part) {
    const std::optional<std::uint8_t> byte = ToCodePage(c);
    // The byte is upper-cased before the test, so lower-case ASCII letters pass.
    if (!byte || !IsShortNameByte(AsciiUpper(*byte))) return std::nullopt;
    // A lower-case letter outside ASCII cannot be kept by the case flags.
    if (*byte >= 0x80 && platform::FoldCase(c) != c) return std::nullopt;
    nonAscii = nonAscii || *byte >= 0x80;
    lower = lower || IsAsciiLower(*byte);
    upper = upper || IsAsciiUpper(*byte);
    out.push_back(static_cast<char>(AsciiUpper(*byte)));
  }
  // A part is Mixed when it has lower-case ASCII together with upper-case or non-ASCII bytes;
  // "Readme" is Mixed. An empty part counts as Upper.
  if (lower && (upper || nonAscii)) return PartCase::Mixed;
  return lower ? PartCase::Lower : PartCase::Upper;
}

ShortNameBytes Blank() {
  ShortNameBytes name;
  name.fill(' ');
  return name;
}

}  // namespace

std::optional<ShortNameChoice> ExactShortName(std::u16string_view name) {
  const std::size_t dot = name.find(u'.');
  const std::u16string_view base = name.substr(0, dot);
  // The base runs up to the first dot and the extension follows it. For example, "readme.txt"
  // becomes "README  TXT" with both lower-case flags set.
  const std::u16string_view extension = dot == std::u16string_view::npos ? std::u16string_view{} : name.substr(dot + 1);
  if (base.empty() || base.size() > kBaseLength || extension.size() > kExtensionLength) return std::nullopt;
  // A dot with nothing after it ("A.") is refused, and so is a second dot ("A.B.C").
  if (dot != std::u16string_view::npos && (extension.empty() || extension.find(u'.') != std::u16string_view::npos)) {
    return std::nullopt;
  }
  std::string baseBytes;
  std::string extensionBytes;
  const std::optional<PartCase> baseCase = ConvertPart(base, baseBytes);
  const std::optional<PartCase> extensionCase = ConvertPart(extension, extensionBytes);
  if (!baseCase || !extensionCase || *baseCase == PartCase::Mixed || *extensionCase == PartCase::Mixed) {
    return std::nullopt;
  }
  ShortNameChoice choice;
  choice.name = Blank();
  for (std::size_t i = 0; i < baseBytes.size(); ++i) choice.name[i] = static_cast<std::uint8_t>(baseBytes[i]);
  for (std::size_t i = 0; i < extensionBytes.size(); ++i) {
    choice.name[kBaseLength + i] = static_cast<std::uint8_t>(extensionBytes[i]);
  }
  if (*baseCase == PartCase::Lower) choice.caseFlags |= kCaseLowerBase;
  if (*extensionCase == PartCase::Lower) choice.caseFlags |= kCaseLowerExtension;
  choice.needsLongName = false;
  return choice;
}

BasisName MakeBasisName(std::u16string_view longName) {
  BasisName basis;
  basis.name = Blank();
  // Upper-case and convert, dropping blanks and leading dots.
  std::string converted;
  for (char16_t c : longName) {
    // Blanks are dropped anywhere and dots only before the first kept character. For example,
    // ".profile" keeps "PROFILE" but is marked lossy, so it becomes "PROFIL~1".
    if (c == u' ' || (c == u'.' && converted.empty())) {
      basis.lossy = true;
      continue;
    }
    std::optional<std::uint8_t> byte = ToCodePage(platform::FoldCase(c));
    if (!byte) {
      basis.lossy = true;
      byte = '_';
    }
    converted.push_back(static_cast<char>(*byte));
  }
  // Only the last dot separates base from extension. Earlier dots stay in the base and are dropped
  // by fill, which marks the name lossy.
  const std::size_t lastDot = converted.rfind('.');
  auto fill = [&basis](std::string_view source, std::size_t at, std::size_t capacity) {
    std::size_t used = 0;
    for (char raw : source) {
      auto c = static_cast<std::uint8_t>(raw);
      if (c == '.') {  // dots inside the base are dropped
        basis.lossy = true;
        continue;
      }
      // Once the part is full, the rest of the source is ignored.
      if (used == capacity) {
        basis.lossy = true;
        break;
      }
      if (!IsShortNameByte(c)) {
        c = '_';
        basis.lossy = true;
      }
      basis.name[at + used++] = c;
    }
    return used;
  };
  const std::string_view all(converted);
  const std::size_t baseUsed = fill(all.substr(0, lastDot), 0, kBaseLength);
  if (lastDot != std::string::npos) fill(all.substr(lastDot + 1), kBaseLength, kExtensionLength);
  // The base ends up empty when the name converts to nothing, for instance a name made only of
  // blanks and dots.
  if (baseUsed == 0) {
    basis.name[0] = '_';
    basis.lossy = true;
  }
  return basis;
}

ShortNameBytes WithNumericTail(const ShortNameBytes& basis, std::uint32_t n) {
  const std::string tail = "~" + std::to_string(n);
  std::size_t baseLength = 0;
  while (baseLength < kBaseLength && basis[baseLength] != ' ') ++baseLength;
  // The base is measured up to its first blank, and the tail cuts into it only as far as needed.
  // For example, "LONGFILE" with n = 1 keeps 6 bytes and gives "LONGFI~1", while "AB" with n = 12
  // keeps both and gives "AB~12".
  const std::size_t keep = std::min(baseLength, kBaseLength - tail.size());
  ShortNameBytes name = basis;
  for (std::size_t i = keep; i < kBaseLength; ++i) name[i] = ' ';
  for (std::size_t i = 0; i < tail.size(); ++i) name[keep + i] = static_cast<std::uint8_t>(tail[i]);
  return name;
}

Result<ShortNameChoice> ChooseShortName(std::u16string_view longName,
                                        const std::function<bool(const ShortNameBytes&)>& taken) {
  if (std::optional<ShortNameChoice> exact = ExactShortName(longName); exact && !taken(exact->name)) return *exact;
  const BasisName basis = MakeBasisName(longName);
  // Every non-exact choice has case flags 0 and needs a long name. For example, "Readme.txt" is
  // Mixed, so it is not exact, but its basis "README  TXT" loses nothing and is used as it stands.
  if (!basis.lossy && !taken(basis.name)) return ShortNameChoice{basis.name, 0, true};
  // Tails are tried in ascending order, calling `taken` for each, up to 999999 times.
  for (std::uint32_t n = 1; n <= kMaxNumericTail; ++n) {
    const ShortNameBytes candidate = WithNumericTail(basis.name, n);
    if (!taken(candidate)) return ShortNameChoice{candidate, 0, true};
  }
  return StorageError::NoSpace;
}

std::u16string ShortNameText(const ShortNameBytes& name, std::uint8_t caseFlags) {
  auto part = [&name](std::size_t from, std::size_t length, bool lower) {
    std::string bytes;
    for (std::size_t i = from; i < from + length; ++i) {
      bytes.push_back(static_cast<char>(lower ? AsciiLower(name[i]) : name[i]));
    }
    while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
    return platform::AnsiToWide(bytes);
  };
  std::u16string text = part(0, kBaseLength, (caseFlags & kCaseLowerBase) != 0);
  const std::u16string extension = part(kBaseLength, kExtensionLength, (caseFlags & kCaseLowerExtension) != 0);
  if (!extension.empty()) text += u"." + extension;
  return text;
}

ShortNameBytes FoldShortName(const ShortNameBytes& name) {
  ShortNameBytes folded = name;
  // Only ASCII letters are folded, so bytes from 0x80 up must match exactly.
  for (std::uint8_t& c : folded) c = AsciiUpper(c);
  return folded;
}

}  // namespace platform::storage::fat
