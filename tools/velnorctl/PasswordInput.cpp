#include "tools/velnorctl/PasswordInput.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "platform/core/Text.h"

namespace velnorctl {
namespace {

// Switches terminal echo off for as long as it lives.
class EchoOff {
 public:
  EchoOff() {
    active_ = ::tcgetattr(STDIN_FILENO, &saved_) == 0;
    if (!active_) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  ~EchoOff() {
    if (active_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

}  // namespace

std::optional<std::u16string> ReadPassword(bool fromStandardInput, const char* prompt) {
  std::string line;
  if (fromStandardInput || !::isatty(STDIN_FILENO)) {
    if (!std::getline(std::cin, line)) return std::nullopt;
  } else {
    std::fprintf(stderr, "%s", prompt);
    std::fflush(stderr);
    EchoOff quiet;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    std::fprintf(stderr, "\n");
    if (!got) return std::nullopt;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::u16string password = platform::Utf8ToUtf16(line);
  std::fill(line.begin(), line.end(), '\0');
  return password;
}

}  // namespace velnorctl
