/*
 * Copies the items of an open popup menu, as menus::DescribeOpenMenu reports them, into the
 * window's node as a JSON list with one object per item and each rectangle as [left, top, right,
 * bottom].
 */
#include "platform/ui/automation/MenuTree.h"

#include "platform/core/Text.h"
#include "platform/ui/menus/OpenMenus.h"

namespace platform {

void AddOpenMenu(HWND window, nlohmann::json& node) {
  const auto items = menus::DescribeOpenMenu(window);
  // No answer means the window is not an open menu, and the node stays without "menu".
  if (!items) return;
  nlohmann::json list = nlohmann::json::array();
  for (const menus::OpenMenuItem& item : *items) {
    list.push_back({{"text", Utf16ToUtf8(item.text)},
                    {"id", item.id},
                    {"enabled", item.enabled},
                    {"checked", item.checked},
                    {"separator", item.separator},
                    {"popup", item.popup},
                    {"highlighted", item.highlighted},
                    {"rect", {item.rect.left, item.rect.top, item.rect.right, item.rect.bottom}}});
  }
  node["menu"] = std::move(list);
}

}  // namespace platform
