#include "dismount/MainWindowNotice.h"

#include "engine/CardDismount.h"
#include "engine/CardTableSync.h"
#include "platform/core/Win32Errors.h"
#include "platform/files/FileOperations.h"
#include "platform/ui/window/User.h"

namespace dismount {

void TellMainWindow(const platform::Device& device, const std::vector<std::u16string>& folders) {
  if (folders.empty()) return;
  // The main window is titled "Velnor", and so are the dialogs and message boxes it opens, which
  // it owns and which come first when they are open: the main window is the one at the top of
  // the chain of owners.
  platform::HWND mainWindow = platform::FindWindowW(nullptr, kMainWindowTitle);
  if (!mainWindow) return;
  for (platform::HWND owner; (owner = platform::GetWindow(mainWindow, platform::GW_OWNER));) mainWindow = owner;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (!engine::WriteMountChangeNotice(device, folders[i])) {
      platform::PostMessageW(mainWindow, engine::kMountsChangedMessage, 0, 0);
      return;
    }
    // Sent, not posted: the next card's notice must not overwrite this one before it is read.
    platform::DWORD answer = 0;
    if (platform::SendMessageTimeoutW(mainWindow, engine::kMountChangeNoticeMessage, 0, 0, platform::SMTO_NORMAL,
                                      kNoticeTimeoutMs, &answer) != 0) {
      continue;
    }
    if (platform::GetLastError() != platform::ERROR_TIMEOUT) {
      // The window is gone: nobody will read this notice.
      platform::DeleteFile(device, engine::kMountChangeNoticeFile);
      return;
    }
    // Still queued, so the window reads this notice when it gets to it; the cards after it are
    // left to a full check rather than overwrite it.
    if (i + 1 < folders.size()) platform::PostMessageW(mainWindow, engine::kMountsChangedMessage, 0, 0);
    return;
  }
}

}  // namespace dismount
