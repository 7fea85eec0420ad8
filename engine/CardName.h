// The one rule for a card's name, for every place that takes one (creation, rename, adding an
// existing card) and for the texts that tell the user about it. A card's name is its registry
// subkey, its mount folder in the device's root and the argument of the dismount program.
#pragma once

#include <cstddef>
#include <string_view>

namespace engine {

inline constexpr std::size_t kMaxCardNameLength = 50;
// The dismount program's argument for every card of the product, as the driver, the explorer's
// card menu and the hardware button pass it.
inline constexpr std::u16string_view kDismountAll = u"all";

// 1 to 50 characters, no control characters or \ / : * ? " < > |, not "." or "..", no leading
// or trailing blank and no trailing dot, and, in any letter case, neither the product's own
// folder "Velnor" nor "all": a card named "all" would dismount every card at its idle time-out.
bool IsUsableCardName(std::u16string_view name);

// What the user is told when a name breaks the rule.
inline constexpr std::u16string_view kUnusableCardNameText =
    u"A card name has 1 to 50 characters, none of \\ / : * ? \" < > |, and is neither \"Velnor\" nor \"all\".";

}  // namespace engine
