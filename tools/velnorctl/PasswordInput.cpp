#include "tools/velnorctl/PasswordInput.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/core/ProcessProtection.h"
#include "platform/core/Text.h"
#include "platform/core/Wipe.h"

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

// Room for any password typed in practice; a longer line grows by AppendSecret.
constexpr std::size_t kLineCapacity = 256;

// Appends a byte, moving to a larger buffer by hand when the line is full, so that the smaller
// buffer is wiped rather than left behind in freed memory.
void AppendSecret(std::string& line, char byte) {
  if (line.size() == line.capacity()) {
    std::string larger;
    larger.reserve(2 * line.capacity());
    platform::LockInMemory(larger.data(), larger.capacity());
    larger.append(line);
    platform::WipeContents(line);
    line.swap(larger);
  }
  line.push_back(byte);
}

// One line from standard input into `line`, its line end dropped, read with read(2) so that no
// stream buffer keeps a copy. False at end of input before any byte.
bool ReadLine(std::string& line) {
  bool any = false;
  for (char byte = 0;;) {
    const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    any = true;
    if (byte == '\n') break;
    AppendSecret(line, byte);
  }
  return any;
}

}  // namespace

std::optional<std::u16string> ReadPassword(bool fromStandardInput, const char* prompt) {
  std::string line;
  line.reserve(kLineCapacity);
  platform::LockInMemory(line.data(), line.capacity());
  const platform::WipeOnExit wipeLine(line);
  bool got = false;
  if (fromStandardInput || !::isatty(STDIN_FILENO)) {
    got = ReadLine(line);
  } else {
    std::fprintf(stderr, "%s", prompt);
    std::fflush(stderr);
    EchoOff quiet;
    got = ReadLine(line);
    std::fprintf(stderr, "\n");
  }
  if (!got) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return platform::Utf8ToUtf16(line);
}

}  // namespace velnorctl
