// Stands in for the card manager's main window in the dismount program's tests: one top-level
// window titled "Velnor" that handles the two mount-change messages as the main window does
// (reading and deleting the notice file on WM_USER + 3011) and logs, one line each,
//   <message> <wParam> <lParam> <the notice's folder in UTF-8, or "-" when there is none>
// as the message arrives. The first line is "ready", once the window can be found.
//
//   main_window_stand_in LOG_FILE [DELAY_MS | vanish | dialog]
// DELAY_MS: the first notice is taken only after that long, as by a window busy elsewhere.
// vanish: the program ends at the first notice without taking it.
// dialog: a window it owns, also titled "Velnor", lies in front (as the About box would) and
// logs "dialog <message>" for anything sent to it in the range of the notices.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "dismount/MainWindowNotice.h"
#include "engine/CardDismount.h"
#include "engine/CardTableSync.h"
#include "platform/core/Text.h"
#include "platform/files/FileOperations.h"
#include "platform/ui/window/User.h"

using namespace platform;

namespace {

std::ofstream gLog;
int gFirstNoticeDelayMs = 0;
bool gVanish = false;
bool gDialog = false;

// Read as the main window reads it, and logged in UTF-8.
std::string ReadNotice() {
  const std::optional<std::u16string> folder = engine::ReadMountChangeNotice(ThisDevice());
  return folder ? Utf16ToUtf8(*folder) : "-";
}

void Log(UINT message, WPARAM wParam, LPARAM lParam) {
  gLog << message << ' ' << wParam << ' ' << lParam << ' ' << ReadNotice() << std::endl;
}

LRESULT StandInProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case engine::kMountChangeNoticeMessage:
      if (gVanish) std::_Exit(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(std::exchange(gFirstNoticeDelayMs, 0)));
      Log(message, wParam, lParam);
      DeleteFile(ThisDevice(), engine::kMountChangeNoticeFile);
      return 0;
    case engine::kMountsChangedMessage:
      Log(message, wParam, lParam);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

LRESULT DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == engine::kMountChangeNoticeMessage || message == engine::kMountsChangedMessage) {
    gLog << "dialog " << message << std::endl;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return 2;
  gLog.open(argv[1], std::ios::app);
  if (argc == 3) {
    gVanish = std::string(argv[2]) == "vanish";
    gDialog = std::string(argv[2]) == "dialog";
    gFirstNoticeDelayMs = gVanish || gDialog ? 0 : std::atoi(argv[2]);
  }
  WNDCLASSW windowClass;
  windowClass.lpfnWndProc = StandInProcedure;
  windowClass.lpszClassName = u"Dialog";
  if (RegisterClassW(&windowClass) == 0) return 1;
  const HWND window = CreateWindowExW(0, u"Dialog", dismount::kMainWindowTitle, WS_POPUP | WS_VISIBLE, 0, 0, 240,
                                      320, nullptr, nullptr, nullptr, nullptr);
  if (!window) return 1;
  if (gDialog) {
    WNDCLASSW dialogClass;
    dialogClass.lpfnWndProc = DialogProcedure;
    dialogClass.lpszClassName = u"StandInDialog";
    if (RegisterClassW(&dialogClass) == 0) return 1;
    if (!CreateWindowExW(0, u"StandInDialog", dismount::kMainWindowTitle, WS_POPUP | WS_VISIBLE, 20, 40, 200, 100,
                         window, nullptr, nullptr, nullptr)) {
      return 1;
    }
  }
  gLog << "ready" << std::endl;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
