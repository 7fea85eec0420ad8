/*
 * Builds the JSON window tree in two passes. Under the window table's lock it copies each
 * top-level window that is not being destroyed, and recursively its children, from their records.
 * After the lock is released it walks the finished tree and asks each window by message for its
 * checked and selected state, its control contents and its open menu.
 */
#include "platform/ui/automation/WindowTree.h"

#include <cstdio>
#include <functional>
#include <mutex>

#include "platform/core/Text.h"
#include "platform/ui/automation/ControlContents.h"
#include "platform/ui/automation/MenuTree.h"
#include "platform/ui/window/User.h"
#include "platform/ui/window/WindowTable.h"

namespace platform {

namespace {

using nlohmann::json;

// A control busy for longer than this reports no state rather than stall the reader.
constexpr UINT kStateTimeout = 500;

std::string HandleText(HWND window) {
  char text[24];
  // 24 characters hold "0x", up to 16 hex digits and the terminator.
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(window.value()));
  return text;
}

// Called with the table locked.
json Describe(WindowTable& table, const WindowRecord& record) {
  const RECT bounds = table.ScreenBounds(record);
  json node{{"handle", HandleText(record.handle)},
            {"class", Utf16ToUtf8(record.windowClass->name)},
            {"text", Utf16ToUtf8(record.text)},
            {"rect", {bounds.left, bounds.top, bounds.right, bounds.bottom}},
            {"visible", table.ReallyVisible(record)},
            {"enabled", (record.style & WS_DISABLED) == 0},
            {"focus", table.focus == record.handle},
            {"active", table.active == record.handle},
            {"id", record.id},
            {"checked", false},
            {"selected", false},
            {"children", json::array()}};
  for (HWND child : record.children) {
    if (const auto childRecord = table.Find(child)) node["children"].push_back(Describe(table, *childRecord));
  }
  return node;
}

// Pointers into the finished tree, so states can be filled in without the lock.
void Collect(json& node, std::vector<std::pair<HWND, json*>>& toAsk) {
  // The handle is read back from the node's hex text, since the node keeps no HWND of its own.
  toAsk.emplace_back(HWND::FromValue(std::stoull(node["handle"].get<std::string>(), nullptr, 16)), &node);
  for (json& child : node["children"]) Collect(child, toAsk);
}

}  // namespace

json DescribeWindows() {
  json windows = json::array();
  {
    auto& table = WindowTable::Get();
    std::lock_guard lock(table.mutex());
    for (HWND topLevel : table.topLevels()) {
      const auto record = table.Find(topLevel);
      if (record && !record->destroying) windows.push_back(Describe(table, *record));
    }
  }
  std::vector<std::pair<HWND, json*>> toAsk;
  for (json& window : windows) Collect(window, toAsk);
  // Nodes are visited parent first, in the order Collect gathered them.
  for (auto& [window, node] : toAsk) {
    DWORD state = 0;
    // A window that hangs or does not answer within kStateTimeout keeps the false defaults that
    // Describe set.
    if (SendMessageTimeoutW(window, WM_AUTOMATIONSTATE, 0, 0, SMTO_ABORTIFHUNG, kStateTimeout, &state) != 0) {
      (*node)["checked"] = (state & AUTOMATION_CHECKED) != 0;
      (*node)["selected"] = (state & AUTOMATION_SELECTED) != 0;
    }
    AddControlContents(window, *node);
    AddOpenMenu(window, *node);
  }
  return windows;
}

}  // namespace platform
