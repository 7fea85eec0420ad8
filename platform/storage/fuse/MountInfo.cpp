#include "platform/storage/fuse/MountInfo.h"

#include <array>
#include <cstddef>
#include <optional>

namespace platform::storage::fuse {
namespace {

constexpr std::size_t kLeadingFields = 6;  // id parent major:minor root mount-point options
constexpr std::size_t kMountPointField = 4;
constexpr std::string_view kSeparator = "-";

// The kernel separates fields by one blank and escapes every blank inside one, but leaves other
// control characters such as \r as they are: only a blank splits. A run of blanks counts as one.
bool IsSeparator(char c) { return c == ' '; }

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

// \ooo is one byte: a first digit above 3 cannot be one, so such text stays as it is.
std::optional<char> EscapedByte(std::string_view field, std::size_t backslash) {
  if (backslash + 3 >= field.size()) return std::nullopt;
  const char a = field[backslash + 1];
  const char b = field[backslash + 2];
  const char c = field[backslash + 3];
  if (!IsOctalDigit(a) || a > '3' || !IsOctalDigit(b) || !IsOctalDigit(c)) return std::nullopt;
  return static_cast<char>(((a - '0') << 6) | ((b - '0') << 3) | (c - '0'));
}

std::string Unescape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\') {
      if (const std::optional<char> byte = EscapedByte(field, i)) {
        out.push_back(*byte);
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

// The line's entry, when it has every field an entry needs.
std::optional<MountInfoEntry> ParseLine(std::string_view line) {
  std::array<std::string_view, kLeadingFields> leading;
  std::size_t fields = 0;
  bool separated = false;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && IsSeparator(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !IsSeparator(line[at])) ++at;
    if (start == at) break;
    const std::string_view field = line.substr(start, at - start);
    if (fields < kLeadingFields) {
      leading[fields++] = field;
    } else if (!separated) {
      separated = field == kSeparator;
    } else {
      return MountInfoEntry{std::filesystem::path(Unescape(leading[kMountPointField])), std::string(field)};
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<MountInfoEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountInfoEntry> entries;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (std::optional<MountInfoEntry> entry = ParseLine(line)) entries.push_back(std::move(*entry));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return entries;
}

}  // namespace platform::storage::fuse
