// printf-style formatting into UTF-16, type-checked at run time instead of trusting varargs.
// Supports the conversions the system uses: %d %i %u %x %X %c %f %e %g %s %%, with flags
// (- + space 0 #), width and precision. A %s takes UTF-16 text.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

class FormatArg {
 public:
  template <std::signed_integral T>
  FormatArg(T value) : value_(static_cast<std::int64_t>(value)) {}
  template <std::unsigned_integral T>
  FormatArg(T value) : value_(static_cast<std::uint64_t>(value)) {}
  FormatArg(double value) : value_(value) {}
  FormatArg(std::u16string_view text) : value_(text) {}
  FormatArg(const std::u16string& text) : value_(std::u16string_view(text)) {}
  FormatArg(const char16_t* text) : value_(std::u16string_view(text)) {}

  const auto& value() const { return value_; }

 private:
  std::variant<std::int64_t, std::uint64_t, double, std::u16string_view> value_;
};

// A conversion without a matching argument, or with an argument of another kind, prints as
// the conversion's literal text rather than reading garbage.
std::u16string FormatList(std::u16string_view format, std::initializer_list<FormatArg> args);

template <typename... Args>
std::u16string Format(std::u16string_view format, const Args&... args) {
  return FormatList(format, {FormatArg(args)...});
}

// Removes leading blanks, as the display texts do after "%5.1f".
std::u16string TrimLeft(std::u16string_view text);

}  // namespace platform
