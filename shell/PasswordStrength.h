// How strong a new password looks, from 0 (nothing to rate) to 4 ("Very strong"). The meter
// under a new-password field shows this level; nothing ever refuses a password for it.
#pragma once

#include <string_view>

inline constexpr int kPasswordStrengthNone = 0;
inline constexpr int kPasswordStrengthStrongest = 4;

// Length decides first: 14 characters or more are always the strongest. From 8 to 13 characters
// a symbol and a digit each add a level to 2. Shorter passwords count the classes present
// (letters, symbols, digits), at most 2. Characters of no class (space, brackets, braces, any
// non-ASCII character) only add length.
int PasswordStrengthLevel(std::u16string_view password);
