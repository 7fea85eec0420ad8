// Between a drop-down list and the popup list it opens: internal to the controls library.
#pragma once

#include "platform/ui/controls/ControlSupport.h"

namespace platform::controls {

// Sent by the popup to its drop-down list when it closes: wParam the chosen entry, or -1 when
// the user tapped outside.
inline constexpr UINT kPopupClosed = WM_USER + 0x300;

// The height of one entry of a drop-down list or its popup.
int ComboRowHeight(const HFONT& font);

// Opens the popup list under (or above) the drop-down list; null when it cannot.
HWND OpenComboPopup(HWND combo, const HFONT& font);

}  // namespace platform::controls
