// The text parts the card dialogs share: their "System" font at 13 units, measuring labels, and
// reading a password field.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/window/WindowTypes.h"

// The dialogs' font at the screen's scale, in the given weight (FW_NORMAL, FW_BOLD).
platform::HFONT CreateDialogFont(int scale, int weight);

// The width of the widest of the texts in the font; 0 without a font.
int WidestText(const platform::HFONT& font, std::initializer_list<std::u16string_view> texts);

// Reads the field's text into `secret` in place, so no copy of it is left anywhere else; the
// caller wipes `secret` after use.
void ReadSecret(platform::HWND field, std::u16string& secret);
