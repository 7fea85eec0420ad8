// What the tests that drive a program through its automation channel share: connecting while
// the program starts, and finding a window in the tree it answers.
#pragma once

#include <sys/types.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/ui/automation/AutomationClient.h"

namespace testing_support {

// Connects to a program just started, waiting (up to about 5 s) for it to open its channel;
// throws AutomationError when it never does.
platform::AutomationClient ConnectToProgram(pid_t process);

// The first window of the tree, depth first, that matches; nothing when none does.
std::optional<nlohmann::json> FindInTree(const nlohmann::json& windows,
                                         const std::function<bool(const nlohmann::json&)>& match);

}  // namespace testing_support
