/*
 * Retries AutomationClient::Connect every 10 ms and rethrows the AutomationError after the 501st
 * failed attempt, giving a starting program about 5 s to open its channel. FindInTree searches
 * depth first through each window's "children" and returns a copy of the first match.
 */
#include "tests/uiwindow/AutomationTestSupport.h"

#include <chrono>
#include <thread>

namespace testing_support {

platform::AutomationClient ConnectToProgram(pid_t process) {
  for (int tries = 0;; ++tries) {
    try {
      return platform::AutomationClient::Connect(platform::AutomationTarget{process, std::nullopt});
    } catch (const platform::AutomationError&) {
      if (tries >= 500) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

std::optional<nlohmann::json> FindInTree(const nlohmann::json& windows,
                                         const std::function<bool(const nlohmann::json&)>& match) {
  for (const nlohmann::json& window : windows) {
    if (match(window)) return window;
    if (auto found = FindInTree(window["children"], match)) return found;
  }
  return std::nullopt;
}

}  // namespace testing_support
