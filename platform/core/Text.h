// UTF-16 text helpers: the system's text is UTF-16 throughout; these are the edges where it
// meets UTF-8 (host paths, SQLite, the terminal) and the device's ANSI code page (Windows-1252).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Invalid UTF-8 sequences and lone surrogates become U+FFFD; conversion never fails.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Windows-1252, as on an English device. A character the code page lacks becomes '?', so the
// driver derives the same key bytes here as on the device.
std::string WideToAnsi(std::u16string_view wide);
std::u16string AnsiToWide(std::string_view ansi);

// Case folding as the device's registry and file system compare names: simple one-to-one
// upper-casing of the Basic Multilingual Plane's Latin, Greek and Cyrillic letters.
char16_t FoldCase(char16_t c);
std::u16string FoldCase(std::u16string_view text);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);

// Length of a zero-terminated UTF-16 buffer, bounded by its capacity.
std::size_t BoundedLength(const char16_t* text, std::size_t capacity);

}  // namespace platform
