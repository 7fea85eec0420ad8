// The skin's pictures, drawn at a given size or screen scale (1 or 2). Sizes follow the
// windows that show them: a 30-pixel header bar (per scale unit) with a 24-pixel icon and an
// 18-pixel title, a 36-pixel message box header with 28-pixel icons and 26-pixel buttons.
#pragma once

#include <string_view>

#include "tools/skinpack/Canvas.h"

namespace skinpack {

inline constexpr int kBarHeight = 30;
inline constexpr int kTitleHeight = 18;
inline constexpr int kMessageWidth = 236;
inline constexpr int kMessageHeaderHeight = 36;
inline constexpr int kMessageIconSize = 28;
inline constexpr int kMessageButtonWidth = 77;
inline constexpr int kMessageButtonHeight = 26;

enum class MessageIcon { Question, Information, Warning, Error };

Canvas HeaderBar(int width, int height);
Canvas TitleElement(std::u16string_view name, int scale);
Canvas ProductIcon(int size);
Canvas CardIcon(int size, bool mounted);
Canvas ButtonIcon(int size);
Canvas MessageHeader(int scale);
Canvas MessageButton(int scale, bool pressed);
Canvas MessageIconPicture(MessageIcon icon, int size);
Canvas Logo(int scale);

}  // namespace skinpack
