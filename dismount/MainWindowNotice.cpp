#include "dismount/MainWindowNotice.h"

#include <optional>

#include "engine/CardDismount.h"
#include "engine/CardTableSync.h"
#include "platform/core/Win32Errors.h"
#include "platform/files/FileOperations.h"
#include "platform/ui/messages/RemoteMessages.h"
#include "platform/ui/messages/WindowDirectory.h"
#include "platform/ui/window/Messages.h"

namespace dismount {

namespace {

namespace directory = platform::directory;
namespace remote = platform::remote;

// The main window is titled "Velnor", and so are the dialogs and message boxes it opens, which
// it owns and which come first when they are open: the main window is the one at the top of
// the chain of owners.
platform::HWND FindMainWindow() {
  std::optional<directory::Entry> window = directory::FindInOtherPrograms(nullptr, kMainWindowTitle);
  if (!window) return nullptr;
  while (window->owner) {
    std::optional<directory::Entry> owner = directory::Lookup(window->owner);
    if (!owner) break;
    window = std::move(owner);
  }
  return window->window;
}

void Post(platform::HWND window, platform::UINT message) {
  remote::Deliver(window, remote::Delivery::Post, message, 0, 0, platform::kCrossProcessSendTimeout);
}

}  // namespace

void TellMainWindow(const platform::Device& device, const std::vector<std::u16string>& folders) {
  if (folders.empty()) return;
  const platform::HWND mainWindow = FindMainWindow();
  if (!mainWindow) return;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (!engine::WriteMountChangeNotice(device, folders[i])) {
      Post(mainWindow, engine::kMountsChangedMessage);
      return;
    }
    // Sent, not posted: the next card's notice must not overwrite this one before it is read.
    if (remote::Deliver(mainWindow, remote::Delivery::Send, engine::kMountChangeNoticeMessage, 0, 0,
                        kNoticeTimeoutMs)) {
      continue;
    }
    if (platform::GetLastError() != platform::ERROR_TIMEOUT) {
      // The window is gone: nobody will read this notice.
      platform::DeleteFile(device, engine::kMountChangeNoticeFile);
      return;
    }
    // Still queued, so the window reads this notice when it gets to it; the cards after it are
    // left to a full check rather than overwrite it.
    if (i + 1 < folders.size()) Post(mainWindow, engine::kMountsChangedMessage);
    return;
  }
}

}  // namespace dismount
