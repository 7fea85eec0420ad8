/*
 * Client end of the automation channel. FindProgram picks a process, Connect opens that process's
 * socket, and Request exchanges one JSON frame each way. Every failure surfaces as
 * AutomationError, and stale socket files found while scanning are deleted.
 */
#include "platform/ui/automation/AutomationClient.h"

#include <signal.h>

#include <span>

#include "platform/core/Text.h"
#include "platform/ipc/IpcResult.h"
#include "platform/ui/automation/AutomationServer.h"
#include "platform/ui/messages/WindowDirectory.h"

namespace platform {

namespace {

// An explicit process id wins and is not checked. A title picks the first program owning a window
// with exactly that title. With neither, exactly one automated program must be running.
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
    // Socket files are named <pid>.automation; a stem that is not a number is skipped.
    if (it->path().extension() != ".automation") continue;
    pid_t process = 0;
    try {
      process = static_cast<pid_t>(std::stol(it->path().stem().string()));
    } catch (const std::exception&) {
      continue;
    }
    // kill with signal 0 only tests whether the process exists; when it does not, its socket file
    // is removed.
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
  const std::filesystem::path path = AutomationSocketOf(process);
  ipc::IpcResult<ipc::Connection> connection = ipc::Connection::Connect(path);
  if (!connection) {
    // A path too long for a Unix socket gets its own message, because retrying cannot help.
    if (connection.error() == ipc::IpcError::BadPath) throw AutomationError("socket path too long: " + path.string());
    throw AutomationError("program " + std::to_string(process) + " has no automation channel (" +
                          ipc::Describe(connection.error()) + ")");
  }
  return AutomationClient(std::move(*connection), process);
}

nlohmann::json AutomationClient::Request(const nlohmann::json& request) {
  const std::string text = request.dump();
  // One frame out, then one frame back. Both sides share the same size limit.
  if (!connection_.SendFrame(std::as_bytes(std::span(text)), kAutomationMessageLimit)) {
    throw AutomationError("the program closed its automation channel");
  }
  const ipc::IpcResult<std::vector<std::byte>> answer = connection_.ReceiveFrame(kAutomationMessageLimit);
  if (!answer) throw AutomationError(std::string("the program closed its automation channel (") + ipc::Describe(answer.error()) + ")");
  try {
    const auto* begin = reinterpret_cast<const char*>(answer->data());
    // A parse error becomes AutomationError. An answer carrying "ok": false is returned as it is.
    return nlohmann::json::parse(begin, begin + answer->size());
  } catch (const nlohmann::json::exception&) {
    throw AutomationError("unreadable answer from the program");
  }
}

}  // namespace platform
