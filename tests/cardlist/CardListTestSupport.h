// Shared by the card list tests: a framework window that hosts the list (and so hands it back
// its own notifications), remembering the card commands the list sends it.
#pragma once

#include <vector>

#include "platform/ui/framework/WindowBase.h"
#include "platform/ui/window/Screen.h"

namespace cardlist_test {

class CListHost : public platform::CWindowBase {
 public:
  // A visible top-level window over the whole screen.
  bool Create();

  const platform::MessageMap* GetMessageMap() const override;

  // WM_USER + n messages received, as n, with both parameters checked to be 0.
  std::vector<platform::UINT> cardMessages;
  int cardMessagesWithParameters = 0;

 private:
  platform::LRESULT OnCardMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
};

// Sets the screen and the values detected from it; the constructor's screen comes back at the end.
class ScreenFor {
 public:
  explicit ScreenFor(platform::ScreenSize size);
  ~ScreenFor();
  ScreenFor(const ScreenFor&) = delete;
  ScreenFor& operator=(const ScreenFor&) = delete;
};

}  // namespace cardlist_test
