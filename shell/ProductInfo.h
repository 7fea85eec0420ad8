// What the program says about itself: name, version and where to reach its makers. One place,
// so the About box and anything else that shows these never disagree.
#pragma once

#include <string_view>

inline constexpr std::u16string_view kProductName = u"Velnor";
inline constexpr std::u16string_view kProductVersion = u"1.0";
inline constexpr int kProductBuild = 1;
inline constexpr std::u16string_view kProductHomePage = u"https://velnor.example/";
inline constexpr std::u16string_view kProductSupportAddress = u"support@velnor.example";
