/*
 * Turns a key name into a virtual-key code. A single digit or letter is its own code, and a
 * lowercase letter takes its uppercase code. Any other name is looked up in the table without
 * regard to case, and an unknown name answers nullopt.
 */
#include "platform/ui/automation/KeyNames.h"

#include <utility>

#include "platform/core/Text.h"
#include "platform/ui/window/Messages.h"

namespace platform {

std::optional<UINT> VirtualKeyFromName(std::string_view name) {
  if (name.size() == 1) {
    const char c = name[0];
    if (c >= '0' && c <= '9') return static_cast<UINT>(c);
    // For example "q" gives 'Q', the same code as "Q".
    if (c >= 'a' && c <= 'z') return static_cast<UINT>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<UINT>(c);
  }
  static constexpr std::pair<std::string_view, UINT> kNamed[] = {
      {"Return", VK_RETURN}, {"Enter", VK_RETURN}, {"Escape", VK_ESCAPE}, {"Esc", VK_ESCAPE},
      {"Back", VK_BACK},     {"Backspace", VK_BACK}, {"Tab", VK_TAB},     {"Space", VK_SPACE},
      {"Delete", VK_DELETE}, {"Left", VK_LEFT},    {"Right", VK_RIGHT},   {"Up", VK_UP},
      {"Down", VK_DOWN},     {"Shift", VK_SHIFT},  {"F1", VK_APP1},       {"F2", VK_APP2},
      {"F3", VK_APP3},       {"F4", VK_APP4},      {"App1", VK_APP1},     {"App2", VK_APP2},
      {"App3", VK_APP3},     {"App4", VK_APP4},
  };
  for (const auto& [known, key] : kNamed) {
    if (EqualsNoCase(Utf8ToUtf16(known), Utf8ToUtf16(name))) return key;
  }
  return std::nullopt;
}

}  // namespace platform
