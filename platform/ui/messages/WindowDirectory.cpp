#include "platform/ui/messages/WindowDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/core/Text.h"
#include "platform/files/Device.h"

namespace platform::directory {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The kernel's start time of a process (clock ticks since boot): with the id it names one
// process for good, so an id reused by a later process is told apart.
std::optional<std::uint64_t> ProcessStartTime(pid_t process) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  // The command name may hold spaces and parentheses; fields are counted after its last ')'.
  const std::size_t end = line.rfind(')');
  if (end == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(end + 2));
  std::string field;
  // Field 3 (state) is the first after the name; the start time is field 22.
  for (int index = 3; index <= 22; ++index) {
    if (!(fields >> field)) return std::nullopt;
  }
  try {
    return std::stoull(field);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

fs::path EntryFile(pid_t process) { return Folder() / (std::to_string(process) + ".json"); }

void RemoveStale(pid_t process) {
  std::error_code ignored;
  fs::remove(EntryFile(process), ignored);
  fs::remove(SocketOf(process), ignored);
}

// The program's windows when its file is readable and the program is still the one that wrote it.
std::optional<Program> ReadProgram(pid_t process) {
  std::ifstream file(EntryFile(process));
  if (!file) return std::nullopt;
  json document;
  try {
    file >> document;
    const auto started = ProcessStartTime(process);
    if (!started || document.at("start").get<std::uint64_t>() != *started) {
      RemoveStale(process);
      return std::nullopt;
    }
    Program program;
    program.process = process;
    for (const json& window : document.at("windows")) {
      Entry entry;
      entry.window = HWND::FromValue(window.at("hwnd").get<std::uint64_t>());
      entry.className = Utf8ToUtf16(window.at("class").get<std::string>());
      entry.title = Utf8ToUtf16(window.at("title").get<std::string>());
      entry.visible = window.at("visible").get<bool>();
      entry.owner = HWND::FromValue(window.value("owner", std::uint64_t{0}));
      program.windows.push_back(std::move(entry));
    }
    return program;
  } catch (const json::exception&) {
    // A file being replaced is never seen half-written (rename); a malformed one is skipped.
    return std::nullopt;
  }
}

}  // namespace

fs::path Folder() {
  static const fs::path folder = [] {
    const fs::path path = ThisDevice().runtimeFolder() / "ui";
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
      throw std::system_error(errno, std::generic_category(), "cannot create " + path.string());
    }
    return path;
  }();
  return folder;
}

fs::path SocketOf(pid_t process) { return Folder() / (std::to_string(process) + ".sock"); }

void Publish(const std::vector<Entry>& entries) try {
  json windows = json::array();
  for (const Entry& entry : entries) {
    windows.push_back({{"hwnd", entry.window.value()},
                       {"class", Utf16ToUtf8(entry.className)},
                       {"title", Utf16ToUtf8(entry.title)},
                       {"visible", entry.visible},
                       {"owner", entry.owner.value()}});
  }
  static std::mutex writing;
  std::lock_guard lock(writing);
  const pid_t self = ::getpid();
  const json document{{"pid", self}, {"start", ProcessStartTime(self).value_or(0)}, {"windows", windows}};
  const fs::path target = EntryFile(self);
  const fs::path temporary = target.string() + ".tmp";
  {
    std::ofstream file(temporary, std::ios::trunc);
    file << document.dump();
    if (!file) return;
  }
  std::error_code ignored;
  fs::rename(temporary, target, ignored);
} catch (const std::exception&) {
  // Without a runtime folder the program's windows are simply not found by others.
}

namespace {

std::vector<Program> Programs(bool withThisOne) try {
  std::vector<Program> programs;
  std::error_code error;
  for (fs::directory_iterator it(Folder(), error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() != ".json") continue;
    pid_t process = 0;
    try {
      process = static_cast<pid_t>(std::stol(it->path().stem().string()));
    } catch (const std::exception&) {
      continue;
    }
    if ((process == ::getpid() && !withThisOne) || process <= 0) continue;
    if (auto program = ReadProgram(process)) programs.push_back(std::move(*program));
  }
  return programs;
} catch (const std::exception&) {
  return {};
}

bool Matches(const char16_t* wanted, std::u16string_view actual) {
  return wanted == nullptr || EqualsNoCase(wanted, actual);
}

}  // namespace

std::vector<Program> OtherPrograms() { return Programs(false); }

std::vector<Program> EveryProgram() { return Programs(true); }

std::optional<Entry> FindInOtherPrograms(const char16_t* className, const char16_t* title) {
  for (const Program& program : OtherPrograms()) {
    for (const Entry& entry : program.windows) {
      if (Matches(className, entry.className) && Matches(title, entry.title)) return entry;
    }
  }
  return std::nullopt;
}

std::optional<Entry> Lookup(HWND window) try {
  const auto program = ReadProgram(static_cast<pid_t>(window.process()));
  if (!program) return std::nullopt;
  for (const Entry& entry : program->windows) {
    if (entry.window == window) return entry;
  }
  return std::nullopt;
} catch (const std::exception&) {
  return std::nullopt;
}

void Withdraw() try { RemoveStale(::getpid()); } catch (const std::exception&) {
}

}  // namespace platform::directory
