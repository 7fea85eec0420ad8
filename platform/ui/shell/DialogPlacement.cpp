// SHInitDialog: full-screen dialogs between the task bar and the menu bar.
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/core/Win32Errors.h"
#include "platform/ui/shell/Shell.h"
#include "platform/ui/shell/ShellInternals.h"
#include "platform/ui/shell/ShellMetrics.h"
#include "platform/ui/window/User.h"

namespace platform {

namespace shell {

namespace {

// Any one of these flags makes SHInitDialog size the dialog and remember it for later
// re-placement.
constexpr DWORD kPlacementFlags = SHIDIF_SIZEDLG | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_FULLSCREENNOMENUBAR;

struct FullScreenDialogs {
  std::mutex mutex;
  // Each dialog maps to the flags it was placed with, so it can be placed the same way again.
  std::unordered_map<HWND, DWORD> flags;  // guarded by mutex
};

FullScreenDialogs& Dialogs() {
  // The map is allocated and never freed, so it outlives static destruction and can still be used
  // by code running late in shutdown.
  static FullScreenDialogs& dialogs = *new FullScreenDialogs;
  return dialogs;
}

void Place(HWND dialog, DWORD flags) {
  // Only SHIDIF_FULLSCREENNOMENUBAR changes the area; the other placement flags all fill the same
  // one.
  const RECT area = WorkArea((flags & SHIDIF_FULLSCREENNOMENUBAR) == 0);
  MoveWindow(dialog, area.left, area.top, RectWidth(area), RectHeight(area), TRUE);
}

}  // namespace

void RememberFullScreenDialog(HWND dialog, DWORD flags) {
  auto& dialogs = Dialogs();
  std::lock_guard lock(dialogs.mutex);
  // Entries for destroyed dialogs are dropped on every call, so the map does not keep windows that
  // are gone.
  std::erase_if(dialogs.flags, [](const auto& entry) { return !IsWindow(entry.first); });
  // A dialog initialized twice keeps its latest flags.
  dialogs.flags[dialog] = flags;
}

void PlaceFullScreenDialogs() {
  std::vector<std::pair<HWND, DWORD>> placed;
  {
    auto& dialogs = Dialogs();
    std::lock_guard lock(dialogs.mutex);
    std::erase_if(dialogs.flags, [](const auto& entry) { return !IsWindow(entry.first); });
    // The entries are copied out so the moves, which send messages to the dialogs, run without the
    // lock held.
    placed.assign(dialogs.flags.begin(), dialogs.flags.end());
  }
  for (const auto& [dialog, flags] : placed) Place(dialog, flags);
}

}  // namespace shell

BOOL SHInitDialog(const SHINITDLGINFO* info) {
  // The mask must include SHIDIM_FLAGS; without it the whole call fails instead of ignoring the
  // flags.
  if (info == nullptr || (info->dwMask & SHIDIM_FLAGS) == 0 || !IsWindow(info->hDlg)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD flags = info->dwFlags;
  if ((flags & shell::kPlacementFlags) != 0) {
    // The dialog is placed now and also remembered, so PlaceFullScreenDialogs can place it again
    // later.
    shell::Place(info->hDlg, flags);
    shell::RememberFullScreenDialog(info->hDlg, flags);
  }
  if ((flags & SHIDIF_DONEBUTTON) != 0) {
    SetWindowLongW(info->hDlg, GWL_EXSTYLE, GetWindowLongW(info->hDlg, GWL_EXSTYLE) | WS_EX_CAPTIONOKBTN);
  }
  if ((flags & SHIDIF_SIPDOWN) != 0) SipShowIM(SIPF_OFF);
  if ((flags & SHIDIF_EMPTYMENU) != 0) {
    SHMENUBARINFO bar;
    bar.hwndParent = info->hDlg;
    bar.dwFlags = SHCMBF_EMPTYBAR;
    SHCreateMenuBar(&bar);
  }
  return TRUE;
}

}  // namespace platform
