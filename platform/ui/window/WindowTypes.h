// The scalar types of the window system, in the device's vocabulary.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform {

using UINT = std::uint32_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using BOOL = int;
using WORD = std::uint16_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using INT_PTR = std::intptr_t;
using ATOM = std::uint16_t;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// A window handle. It names the owning process and a number that the process never reuses, so
// a handle stays meaningful in another program of the same device and a stale one matches no
// window. Null is "no window".
class HWND {
 public:
  constexpr HWND() = default;
  constexpr HWND(std::nullptr_t) {}

  static constexpr HWND FromValue(std::uint64_t value) {
    HWND window;
    window.value_ = value;
    return window;
  }
  static constexpr HWND Make(std::uint32_t process, std::uint32_t number) {
    return FromValue((static_cast<std::uint64_t>(process) << 32) | number);
  }
  // Windows travel in message parameters (WM_ACTIVATE, WM_PARENTNOTIFY, WM_COMMAND).
  static constexpr HWND FromParam(LPARAM param) { return FromValue(static_cast<std::uint64_t>(param)); }
  constexpr LPARAM ToParam() const { return static_cast<LPARAM>(value_); }

  constexpr std::uint64_t value() const { return value_; }
  constexpr std::uint32_t process() const { return static_cast<std::uint32_t>(value_ >> 32); }
  constexpr std::uint32_t number() const { return static_cast<std::uint32_t>(value_); }

  explicit constexpr operator bool() const { return value_ != 0; }
  friend constexpr bool operator==(HWND, HWND) = default;
  friend constexpr auto operator<=>(HWND, HWND) = default;

 private:
  std::uint64_t value_ = 0;
};

// Every top-level window of every program of the device.
inline constexpr HWND HWND_BROADCAST = HWND::FromValue(0xFFFF);

// Opaque handles of other parts of the platform that window calls carry through.
struct HMENU__;
using HMENU = HMENU__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
using TIMERPROC = void (*)(HWND window, UINT message, UINT_PTR id, DWORD time);

constexpr WORD LOWORD(std::uintptr_t value) { return static_cast<WORD>(value & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
  return static_cast<LPARAM>(static_cast<std::uint32_t>(low) | (static_cast<std::uint32_t>(high) << 16));
}
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
  return static_cast<WPARAM>(static_cast<std::uint32_t>(low) | (static_cast<std::uint32_t>(high) << 16));
}
// Signed coordinates packed in a mouse message's lParam.
constexpr int GET_X_LPARAM(LPARAM param) { return static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(param))); }
constexpr int GET_Y_LPARAM(LPARAM param) { return static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(param))); }

}  // namespace platform

template <>
struct std::hash<platform::HWND> {
  std::size_t operator()(platform::HWND window) const noexcept { return std::hash<std::uint64_t>()(window.value()); }
};
