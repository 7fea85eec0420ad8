/*
 * Reads a key=value file once into 8-bit lines and answers lookups from them. Open reads through
 * LineSplitter, which cuts the file as fgets would; bare line-feed lines are dropped and each line
 * is cut at its first zero byte. Lookup widens each line, trims key and value, and remembers where
 * it matched so the next search starts after it.
 */
#include "skin/IniFile.h"

#include <array>
#include <optional>

#include "platform/core/Text.h"
#include "platform/files/File.h"
#include "skin/ScreenDetection.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Splits a file into lines the way the C library's fgets does with a 256-byte buffer: a line
// ends after its line feed or after 255 bytes, whichever comes first.
class LineSplitter {
 public:
  explicit LineSplitter(platform::File& file) : file_(file) {}

  std::optional<std::string> Next() {
    std::string line;
    // A longer line comes back in pieces: 300 bytes with no line feed give a 255-byte line, then a
    // 45-byte one.
    while (line.size() < CIniFile::kMaxLineBytes) {
      if (position_ == filled_ && !Refill()) break;
      const char c = buffer_[position_++];
      line.push_back(c);
      if (c == '\n') break;
    }
    // Empty only at the end of the file, since every byte read is pushed before the checks.
    if (line.empty()) return std::nullopt;
    return line;
  }

 private:
  bool Refill() {
    filled_ = file_.Read(std::as_writable_bytes(std::span(buffer_)));
    position_ = 0;
    return filled_ > 0;
  }

  platform::File& file_;
  std::array<char, 4096> buffer_{};
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
};

}  // namespace

CIniFile::CIniFile(std::u16string path, const platform::Device& device) : device_(device), path_(std::move(path)) {
  DetectScreenAndPlatform();
}

CIniFile::~CIniFile() = default;

bool CIniFile::Open() {
  lines_.clear();
  nextStart_ = 0;
  if (ReadLines()) {
    open_ = true;
    return true;
  }
  // The text stays kNotFound even though the newly created empty file leaves the reader open.
  lastError_ = kNotFound;
  if (!platform::File::Open(device_, path_, "w")) return false;
  open_ = true;
  return true;
}

bool CIniFile::ReadLines() {
  std::optional<platform::File> file = platform::File::Open(device_, path_, "r");
  if (!file) return false;
  LineSplitter splitter(*file);
  while (lines_.size() < kMaxLines) {
    std::optional<std::string> line = splitter.Next();
    if (!line) break;
    // Only a lone line feed is skipped; a "\r\n" line is kept and later passed over by Lookup for
    // lacking an "=".
    if (*line == "\n") continue;
    // The line was a C string on the device: it ends at its first zero byte.
    if (const std::size_t zero = line->find('\0'); zero != std::string::npos) line->resize(zero);
    lines_.push_back(std::move(*line));
  }
  return true;
}

std::u16string CIniFile::Lookup(std::u16string_view key) {
  if (!open_) {
    lastError_ = kNotOpen;
    return {};
  }
  const std::size_t count = lines_.size();
  for (std::size_t step = 0; step < count; ++step) {
    const std::size_t index = (nextStart_ + step) % count;
    const std::u16string line = platform::AnsiToWide(lines_[index]);
    const std::size_t equals = line.find(u'=');
    if (equals == std::u16string::npos || equals == 0) continue;
    if (!platform::EqualsNoCase(Trim(std::u16string_view(line).substr(0, equals)), key)) continue;
    nextStart_ = index + 1;
    return std::u16string(Trim(std::u16string_view(line).substr(equals + 1)));
  }
  return {};
}
