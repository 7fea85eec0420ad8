// The key=value file reader behind the skin configuration and the sound table. The file is read
// once into a table of 8-bit lines; lookups search that table, starting after the line of the
// last match, so keys looked up in file order are each found on the first line tried.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/Device.h"

class CIniFile {
 public:
  static constexpr std::u16string_view kNoError = u"No error occur";
  static constexpr std::u16string_view kNotFound = u"Config file not found. Please check.";
  static constexpr std::u16string_view kNotOpen = u"Please call Open function";
  static constexpr std::size_t kMaxLines = 2048;
  static constexpr std::size_t kMaxLineBytes = 255;

  // Detects the screen and platform (as every reader does). `path`: a device path. The device
  // must outlive the reader.
  explicit CIniFile(std::u16string path, const platform::Device& device = platform::ThisDevice());
  virtual ~CIniFile();
  CIniFile(const CIniFile&) = delete;
  CIniFile& operator=(const CIniFile&) = delete;

  // Reads the file's lines. A missing file is created empty, and the reader is then open with
  // no lines; false only when it can be neither read nor created.
  bool Open();
  // The value of the first line, from the one after the last match round to it, whose key equals
  // `key` without regard to case; empty when none does or the reader is not open.
  std::u16string Lookup(std::u16string_view key);
  // The lines stay until the reader is destroyed.
  void Close() { open_ = false; }

  bool IsOpen() const { return open_; }
  const std::u16string& LastErrorText() const { return lastError_; }
  const std::u16string& path() const { return path_; }
  std::size_t LineCount() const { return lines_.size(); }

 private:
  bool ReadLines();

  const platform::Device& device_;
  bool open_ = false;
  std::vector<std::string> lines_;
  std::size_t nextStart_ = 0;
  std::u16string lastError_{kNoError};
  std::u16string path_;
};
