// How strong a new password looks, from 0 (nothing to rate) to 4 ("Very strong"), and the meter
// under a new-password field that shows it. Nothing ever refuses a password for its level.
#pragma once

#include <string_view>

#include "platform/ui/gdi/Gdi.h"

inline constexpr int kPasswordStrengthNone = 0;
inline constexpr int kPasswordStrengthStrongest = 4;

// Length decides first: 14 characters or more are always the strongest. From 8 to 13 characters
// a symbol and a digit each add a level to 2. Shorter passwords count the classes present
// (letters, symbols, digits), at most 2. Characters of no class (space, brackets, braces, any
// non-ASCII character) only add length.
int PasswordStrengthLevel(std::u16string_view password);

// "Weak", "Normal", "Strong", "Very strong" for levels 1 to 4; empty for any other level.
std::u16string_view PasswordStrengthWord(int level);

// Paints the meter for a level during a paint: the rectangle is cut into four equal segments,
// left to right, and segments 1 to `level` are filled in their colours (red, orange, yellow,
// green) with a black outline; the level's word follows at `wordOrigin` in the last filled
// segment's colour, in the font selected into the context. Levels outside 1 to 4 (the -1 of a
// dialog that has rated nothing yet, say) paint nothing.
void DrawPasswordStrengthMeter(platform::HDC dc, int level, const platform::RECT& meter, platform::POINT wordOrigin);
