// Typed registry access for the program's settings, with the text of the last fault.
// Every operation answers a success flag; on failure it records the fault's text and leaves its
// outputs as they were. Keys are opened (or created) and closed within each operation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry/Registry.h"

class CRegSettings {
 public:
  static constexpr std::u16string_view kNoError = u"No Error";
  static constexpr std::u16string_view kCreateFail = u"CREATE_FAIL";
  static constexpr std::u16string_view kWriteFail = u"WRITE_FAIL";
  static constexpr std::u16string_view kOpenFail = u"OPEN_FAIL";
  static constexpr std::u16string_view kReadStringFail = u"READ_STRING_FAIL";
  static constexpr std::u16string_view kWriteDwordFail = u"WRITE_DWORD_FAIL";
  static constexpr std::u16string_view kReadDwordFail = u"READ_DWORD_FAIL";
  static constexpr std::u16string_view kInitialRootPath = u"Software\\QUARNEL\\";

  // The registry must outlive the store.
  explicit CRegSettings(platform::Registry& registry);

  // The key below HKEY_CURRENT_USER that the operations without a root key use.
  void SetRootPath(std::u16string_view path);
  const std::u16string& RootPath() const { return rootPath_; }

  // The fault of the last failed operation; a success does not clear it.
  const std::u16string& LastErrorText() const { return lastError_; }

  bool WriteString(std::u16string_view text, std::u16string_view valueName);
  bool WriteString(platform::RootKey root, std::u16string_view keyPath, std::u16string_view text,
                   std::u16string_view valueName);
  bool ReadString(std::u16string& text, std::u16string_view valueName);
  bool ReadString(platform::RootKey root, std::u16string_view keyPath, std::u16string& text,
                  std::u16string_view valueName);
  bool WriteDword(std::uint32_t number, std::u16string_view valueName);
  bool WriteDword(platform::RootKey root, std::u16string_view keyPath, std::uint32_t number,
                  std::u16string_view valueName);
  bool ReadDword(std::uint32_t& number, std::u16string_view valueName);

 private:
  bool Fail(std::u16string_view text);

  platform::Registry& registry_;
  std::u16string rootPath_{kInitialRootPath};
  std::u16string lastError_{kNoError};
};

// The program's one settings store, on the process-wide registry, made on first use.
CRegSettings& ThisRegSettings();
