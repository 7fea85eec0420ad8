/*
 * Judges a proposed card name by its length, its ends, each character and the two reserved names,
 * returning false at the first rule it breaks.
 */
#include "engine/CardName.h"

#include "platform/core/Text.h"

namespace engine {
namespace {

constexpr std::u16string_view kProductFolder = u"Velnor";

bool IsRefusedNameCharacter(char16_t c) {
  return c < 0x20 || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos;
}

}  // namespace

bool IsUsableCardName(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxCardNameLength || name == u"." || name == u"..") return false;
  // Example: " notes" and "notes." are refused here, "notes.txt" is not.
  if (name.front() == u' ' || name.back() == u' ' || name.back() == u'.') return false;
  for (char16_t c : name) {
    if (IsRefusedNameCharacter(c)) return false;
  }
  return !platform::EqualsNoCase(name, kProductFolder) && !platform::EqualsNoCase(name, kDismountAll);
}

}  // namespace engine
