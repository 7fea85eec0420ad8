#include "dismount/MainWindowNotice.h"

#include "engine/CardDismount.h"
#include "engine/CardTableSync.h"
#include "platform/core/Win32Errors.h"
#include "platform/files/FileOperations.h"
#include "platform/ui/window/User.h"

namespace dismount {

void TellMainWindow(const platform::Device& device, const std::vector<std::u16string>& folders) {
  if (folders.empty()) return;
  // The main window is the one titled "Velnor"; its class is the dialog framework's own.
  const platform::HWND mainWindow = platform::FindWindowW(nullptr, kMainWindowTitle);
  if (!mainWindow) return;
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
