/*
 * Converts each text to UTF-8 and writes it under one lock, opening and closing the VELNOR_LOG
 * file for every line and falling back to standard error when it is unset, empty or cannot be
 * opened.
 */
#include "platform/core/Debug.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/core/Text.h"

namespace platform {

void DebugOutput(std::u16string_view text) {
  static std::mutex outputMutex;
  const std::string line = Utf16ToUtf8(text);
  std::lock_guard lock(outputMutex);
  if (const char* logPath = std::getenv("VELNOR_LOG"); logPath != nullptr && *logPath != '\0') {
    if (std::FILE* log = std::fopen(logPath, "ab")) {
      std::fwrite(line.data(), 1, line.size(), log);
      std::fclose(log);
      return;
    }
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace platform
