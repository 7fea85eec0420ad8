/*
 * Keeps a process-wide map from each open popup menu window to the item list last published for
 * it, so other threads can read what a menu shows. Publish replaces a window's list, withdraw
 * erases it and describe answers a copy, all under one mutex.
 */
#include "platform/ui/menus/OpenMenus.h"

#include <mutex>
#include <unordered_map>

namespace platform::menus {

namespace {

struct OpenMenuState {
  std::mutex mutex;
  std::unordered_map<HWND, std::vector<OpenMenuItem>> menus;  // guarded by mutex
};

OpenMenuState& State() {
  static OpenMenuState& state = *new OpenMenuState;  // read by automation threads to the very end
  return state;
}

}  // namespace

std::optional<std::vector<OpenMenuItem>> DescribeOpenMenu(HWND window) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  const auto found = state.menus.find(window);
  if (found == state.menus.end()) return std::nullopt;
  return found->second;
}

void PublishOpenMenu(HWND window, std::vector<OpenMenuItem> items) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  // A window published again has its old list replaced, not merged.
  state.menus[window] = std::move(items);
}

void WithdrawOpenMenu(HWND window) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  state.menus.erase(window);
}

}  // namespace platform::menus
