// The test side of the automation channel: finds a running program of the device and sends it
// requests. Requests (one JSON object per frame; answers carry "ok" and, on failure, "error"):
//   {"command":"status"}                       -> pid, display, frames, screen size
//   {"command":"tree"}                         -> "windows": the window tree
//   {"command":"tap","x":X,"y":Y}              screen coordinates; waits until idle
//   {"command":"hold","x":X,"y":Y,"ms":M}      stylus held still for M ms (default 1000)
//   {"command":"drag","x1":..,"y1":..,"x2":..,"y2":..,"steps":N}
//   {"command":"key","name":"Return"}          see KeyNames.h
//   {"command":"text","text":"..."}
//   {"command":"rotate"}
//   {"command":"idle","timeout":MS}
//   {"command":"shot","path":"FILE.png","source":"screen"|"display"}
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/ipc/Connection.h"

namespace platform {

class AutomationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Which program: by process id, by the title of one of its top-level windows, or (neither) the
// one program of the device that has automation open.
struct AutomationTarget {
  std::optional<pid_t> process;
  std::optional<std::u16string> title;
};

class AutomationClient {
 public:
  // Throws AutomationError when no such program is found or it cannot be reached.
  static AutomationClient Connect(const AutomationTarget& target);

  AutomationClient(AutomationClient&& other) noexcept = default;
  AutomationClient& operator=(AutomationClient&&) = delete;
  AutomationClient(const AutomationClient&) = delete;

  pid_t process() const { return process_; }

  // The program's answer; throws AutomationError when the channel breaks (not when the answer
  // says "ok": false).
  nlohmann::json Request(const nlohmann::json& request);

 private:
  AutomationClient(ipc::Connection connection, pid_t process) : connection_(std::move(connection)), process_(process) {}
  ipc::Connection connection_;
  pid_t process_;
};

// The programs of the device that have automation open now.
std::vector<pid_t> AutomatedPrograms();

}  // namespace platform
