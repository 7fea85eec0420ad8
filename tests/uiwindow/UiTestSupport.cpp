/*
 * Gives the window system's tests their shared helpers: a device set up once for the whole test
 * program, child programs to start and reap, message pumps and a message recorder. Before any test
 * runs, a global gtest environment makes one temporary device folder and points VELNOR_DEVICE at
 * it, with VELNOR_DISPLAY set to headless. Windows of the Recorder class pass each message to
 * MessageLog::Record, which keeps only named messages, or only the watched ones, as "title:NAME"
 * strings. Tests call Watch before the actions they care about, pump until something happens, then
 * collect the lines in order with Take.
 */
#include "tests/uiwindow/UiTestSupport.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <map>
#include <cstdio>
#include <memory>
#include <thread>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDevice.h"

namespace testing_support {

using namespace platform;

namespace {

// The device must be in place before the window system first asks for it.
class DeviceEnvironment : public ::testing::Environment {
 public:
  // gtest runs SetUp before the first test. The device folder lives until TearDown, and setenv's
  // last argument of 1 replaces any value the test inherited.
  void SetUp() override {
    device_ = std::make_unique<TempDevice>();
    ::setenv("VELNOR_DEVICE", device_->folder().c_str(), 1);
    ::setenv("VELNOR_DISPLAY", "headless", 1);
  }
  void TearDown() override { device_.reset(); }

 private:
  std::unique_ptr<TempDevice> device_;
};

// Registered while statics are initialised, so the environment is in place before RUN_ALL_TESTS
// starts; gtest takes ownership of the object.
[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new DeviceEnvironment);

}  // namespace

// Each entry is split at its first '=': "A=b=c" sets A to "b=c", and an entry with no '=' sets its
// name to an empty value. Because the entries go into a map, a name given twice keeps its last
// value.
ChildProgram::ChildProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment) {
  std::map<std::string, std::string> variables;
  for (const std::string& added : environment) {
    const std::size_t equals = added.find('=');
    variables[added.substr(0, equals)] = equals == std::string::npos ? std::string() : added.substr(equals + 1);
  }
  const testing_support::SpawnArguments spawnArguments(program, arguments, variables);
  // When posix_spawn fails, pid_ is reset to -1, so Kill, Wait and the destructor do nothing. The
  // program path is used as given.
  if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, spawnArguments.argv(), spawnArguments.envp()) != 0) {
    pid_ = -1;
  }
}

ChildProgram::~ChildProgram() { Kill(); }

// After SIGKILL, the blocking waitpid reaps the child so no zombie is left. Setting pid_ to -1
// makes a second call, and the destructor, do nothing.
void ChildProgram::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

// Polls without blocking 500 times at 10 ms, about 5 s. It returns the exit code only for a normal
// exit; a signal or a timeout gives -1. On a timeout pid_ is kept, so the destructor still kills
// the child.
int ChildProgram::Wait() {
  int status = 0;
  for (int tries = 0; tries < 500 && pid_ > 0; ++tries) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

std::filesystem::path TestProgram(const std::string& name) {
  // The folder of the running test binary, found through the Linux /proc link to it.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

RunResult Run(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  // The command is run by the shell, so the program and each argument are wrapped in single
  // quotes.
  std::string command = "'" + program.string() + "'";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  RunResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer{};
  // Standard output is read in 4096-byte chunks until end of file; standard error is not captured.
  for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) result.output.append(buffer.data(), got);
  const int status = ::pclose(pipe);
  // exitCode stays -1 when popen fails or the program does not end normally.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The condition is checked before waiting and after each dispatched message, so the pump returns
// as soon as it holds. The deadline is checked only once the queue has been drained, and an idle
// queue sleeps 1 ms between checks.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
      if (condition()) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void PumpFor(std::chrono::milliseconds duration) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  // The condition is simply the time running out. The limit is one second longer than the
  // duration, so the limit never cuts the pumping short.
  PumpUntil([&] { return std::chrono::steady_clock::now() >= deadline; }, duration + std::chrono::seconds(1));
}

MessageLog& MessageLog::Get() {
  static MessageLog log;
  return log;
}

// Replaces the watch list and drops every entry recorded so far.
void MessageLog::Watch(std::vector<UINT> messages) {
  std::lock_guard lock(mutex_);
  watched_ = std::move(messages);
  entries_.clear();
}

void MessageLog::Record(HWND window, UINT message, WPARAM wParam) {
  const std::string name = MessageName(message);
  // Messages with no name in MessageName's table are never recorded, whatever is watched.
  if (name.empty()) return;
  char16_t title[64] = {};
  GetWindowTextW(window, title, 64);
  std::string entry;
  // Each UTF-16 unit of the title is narrowed to a char, so only ASCII titles come out intact; the
  // title is read from a 64-unit buffer.
  for (const char16_t* c = title; *c != 0; ++c) entry += static_cast<char>(*c);
  entry += ":" + name;
  std::lock_guard lock(mutex_);
  if (!watched_.empty() && std::find(watched_.begin(), watched_.end(), message) == watched_.end()) return;
  // WM_ACTIVATE and WM_TIMER get a suffix that records their wParam. For a window titled "A" and
  // timer 3, the entry is "A:TIMER(3)".
  if (message == WM_ACTIVATE) entry += LOWORD(wParam) == WA_ACTIVE ? "(active)" : LOWORD(wParam) == WA_CLICKACTIVE ? "(click)" : "(inactive)";
  if (message == WM_TIMER) entry += "(" + std::to_string(wParam) + ")";
  entries_.push_back(entry);
}

std::vector<std::string> MessageLog::Take() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> taken;
  // The swap hands over every entry and leaves the log empty; the watch list is kept.
  taken.swap(entries_);
  return taken;
}

std::string MessageName(UINT message) {
  static const std::map<UINT, std::string> names{
      {WM_NCCREATE, "NCCREATE"},   {WM_CREATE, "CREATE"},         {WM_SIZE, "SIZE"},
      {WM_MOVE, "MOVE"},           {WM_SHOWWINDOW, "SHOWWINDOW"}, {WM_ACTIVATE, "ACTIVATE"},
      {WM_SETFOCUS, "SETFOCUS"},   {WM_KILLFOCUS, "KILLFOCUS"},   {WM_PAINT, "PAINT"},
      {WM_ERASEBKGND, "ERASEBKGND"}, {WM_TIMER, "TIMER"},         {WM_DESTROY, "DESTROY"},
      {WM_NCDESTROY, "NCDESTROY"}, {WM_PARENTNOTIFY, "PARENTNOTIFY"}, {WM_ENABLE, "ENABLE"},
      {WM_LBUTTONDOWN, "LBUTTONDOWN"}, {WM_LBUTTONUP, "LBUTTONUP"}, {WM_MOUSEMOVE, "MOUSEMOVE"},
      {WM_LBUTTONDBLCLK, "LBUTTONDBLCLK"}, {WM_CAPTURECHANGED, "CAPTURECHANGED"},
      {WM_KEYDOWN, "KEYDOWN"},     {WM_KEYUP, "KEYUP"},           {WM_CHAR, "CHAR"},
      {WM_HOTKEY, "HOTKEY"},       {WM_SETTINGCHANGE, "SETTINGCHANGE"}, {WM_DEVICECHANGE, "DEVICECHANGE"},
  };
  const auto found = names.find(message);
  // An empty string marks a message with no name, and Record skips such messages.
  return found != names.end() ? found->second : std::string();
}

LRESULT RecordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Records before the default processing, so the log follows the order in which the procedure
  // sees each message.
  MessageLog::Get().Record(window, message, wParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterRecorderClass(UINT style) {
  WNDCLASSW windowClass;
  // Only the style, the procedure and the name are set; RegisterClassW runs on every call.
  windowClass.style = style;
  windowClass.lpfnWndProc = RecordingProcedure;
  windowClass.lpszClassName = u"Recorder";
  RegisterClassW(&windowClass);
}

}  // namespace testing_support
