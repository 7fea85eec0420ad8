#include "platform/ui/automation/AutomationClient.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/core/Text.h"
#include "platform/ui/automation/AutomationServer.h"
#include "platform/ui/window/WindowDirectory.h"

namespace platform {

namespace {

pid_t FindProgram(const AutomationTarget& target) {
  if (target.process) return *target.process;
  if (target.title) {
    for (const directory::Program& program : directory::OtherPrograms()) {
      for (const directory::Entry& window : program.windows) {
        if (window.title == *target.title) return program.process;
      }
    }
    throw AutomationError("no program has a window titled \"" + Utf16ToUtf8(*target.title) + "\"");
  }
  const std::vector<pid_t> programs = AutomatedPrograms();
  if (programs.empty()) throw AutomationError("no program with automation is running");
  if (programs.size() > 1) throw AutomationError("several programs with automation are running; name one");
  return programs.front();
}

}  // namespace

std::vector<pid_t> AutomatedPrograms() {
  std::vector<pid_t> programs;
  std::error_code error;
  for (std::filesystem::directory_iterator it(directory::Folder(), error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().extension() != ".automation") continue;
    pid_t process = 0;
    try {
      process = static_cast<pid_t>(std::stol(it->path().stem().string()));
    } catch (const std::exception&) {
      continue;
    }
    if (process > 0 && ::kill(process, 0) == 0) {
      programs.push_back(process);
    } else {
      std::filesystem::remove(it->path(), error);  // left by a program that ended abruptly
    }
  }
  return programs;
}

AutomationClient AutomationClient::Connect(const AutomationTarget& target) {
  const pid_t process = FindProgram(target);
  const std::string path = AutomationSocketOf(process).string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) throw AutomationError("socket path too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) ::close(fd);
    throw AutomationError("program " + std::to_string(process) + " has no automation channel");
  }
  return AutomationClient(fd, process);
}

AutomationClient::AutomationClient(AutomationClient&& other) noexcept
    : fd_(other.fd_), process_(other.process_), pending_(std::move(other.pending_)) {
  other.fd_ = -1;
}

AutomationClient::~AutomationClient() {
  if (fd_ >= 0) ::close(fd_);
}

nlohmann::json AutomationClient::Request(const nlohmann::json& request) {
  const std::string line = request.dump() + "\n";
  if (::send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
    throw AutomationError("the program closed its automation channel");
  }
  for (;;) {
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      const std::string answer = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      try {
        return nlohmann::json::parse(answer);
      } catch (const nlohmann::json::exception&) {
        throw AutomationError("unreadable answer from the program");
      }
    }
    char buffer[65536];
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got <= 0) throw AutomationError("the program closed its automation channel");
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace platform
