// uictl: drives a running program of the device through its automation channel.
//
//   uictl [--pid PID | --title TITLE] COMMAND ...
//     status | tree | tap X Y | hold X Y [MS] | drag X1 Y1 X2 Y2 | key NAME | text STRING |
//     rotate | idle [MS] | shot FILE.png [--display]
//
// Without --pid or --title it talks to the one program that has automation open. Exit code 0
// on success, 1 when the program refused or could not be reached, 2 on wrong usage.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/core/Text.h"
#include "platform/ui/automation/AutomationClient.h"

namespace {

using nlohmann::json;

constexpr const char* kUsage =
    "usage: uictl [--pid PID | --title TITLE] COMMAND ...\n"
    "  status | tree | tap X Y | hold X Y [MS] | drag X1 Y1 X2 Y2 | key NAME | text STRING |\n"
    "  rotate | idle [MS] | shot FILE.png [--display] | post WINDOW MESSAGE [WPARAM [LPARAM]]\n";

struct UsageError {};

int Number(const std::string& text) {
  try {
    std::size_t used = 0;
    const int value = std::stoi(text, &used);
    if (used != text.size()) throw UsageError{};
    return value;
  } catch (const std::exception&) {
    throw UsageError{};
  }
}

json BuildRequest(const std::vector<std::string>& words) {
  if (words.empty()) throw UsageError{};
  const std::string& command = words[0];
  const auto need = [&](std::size_t count) {
    if (words.size() != count + 1) throw UsageError{};
  };
  if (command == "status" || command == "tree" || command == "rotate") {
    need(0);
    return {{"command", command}};
  }
  if (command == "tap") {
    need(2);
    return {{"command", "tap"}, {"x", Number(words[1])}, {"y", Number(words[2])}};
  }
  if (command == "hold") {
    if (words.size() != 3 && words.size() != 4) throw UsageError{};
    json request{{"command", "hold"}, {"x", Number(words[1])}, {"y", Number(words[2])}};
    if (words.size() == 4) request["ms"] = Number(words[3]);
    return request;
  }
  if (command == "drag") {
    need(4);
    return {{"command", "drag"}, {"x1", Number(words[1])}, {"y1", Number(words[2])},
            {"x2", Number(words[3])}, {"y2", Number(words[4])}};
  }
  if (command == "key") {
    need(1);
    return {{"command", "key"}, {"name", words[1]}};
  }
  if (command == "text") {
    need(1);
    return {{"command", "text"}, {"text", words[1]}};
  }
  if (command == "post") {
    // A window message as another program posts it; the window's handle as `tree` shows it.
    if (words.size() < 3 || words.size() > 5) throw UsageError{};
    json request{{"command", "post"}, {"window", words[1]}, {"message", Number(words[2])}};
    if (words.size() >= 4) request["wParam"] = Number(words[3]);
    if (words.size() == 5) request["lParam"] = Number(words[4]);
    return request;
  }
  if (command == "idle") {
    if (words.size() > 2) throw UsageError{};
    json request{{"command", "idle"}};
    if (words.size() == 2) request["timeout"] = Number(words[1]);
    return request;
  }
  if (command == "shot") {
    // The program writes the file, in its own working folder: a relative name means ours.
    const std::string path = words.size() >= 2 ? std::filesystem::absolute(words[1]).string() : std::string();
    if (words.size() == 2) return {{"command", "shot"}, {"path", path}};
    if (words.size() == 3 && words[2] == "--display") {
      return {{"command", "shot"}, {"path", path}, {"source", "display"}};
    }
    throw UsageError{};
  }
  throw UsageError{};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  platform::AutomationTarget target;
  try {
    while (!words.empty() && (words[0] == "--pid" || words[0] == "--title")) {
      if (words.size() < 2) throw UsageError{};
      if (words[0] == "--pid") {
        target.process = Number(words[1]);
      } else {
        target.title = platform::Utf8ToUtf16(words[1]);
      }
      words.erase(words.begin(), words.begin() + 2);
    }
    const json request = BuildRequest(words);
    auto client = platform::AutomationClient::Connect(target);
    const json answer = client.Request(request);
    if (!answer.value("ok", false)) {
      std::cerr << "uictl: " << answer.value("error", std::string("refused")) << "\n";
      return 1;
    }
    if (request["command"] == "tree") {
      std::cout << answer["windows"].dump(2) << "\n";
    } else if (request["command"] == "status") {
      std::cout << answer.dump(2) << "\n";
    }
    return 0;
  } catch (const UsageError&) {
    std::cerr << kUsage;
    return 2;
  } catch (const platform::AutomationError& error) {
    std::cerr << "uictl: " << error.what() << "\n";
    return 1;
  }
}
