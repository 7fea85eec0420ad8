#include "shell/CardFileDialogResources.h"

#include "platform/ui/controls/StandardControls.h"
#include "platform/ui/controls/TreeView.h"
#include "platform/ui/controls/UpDown.h"

using namespace platform;

namespace {

// Places in dialog units; the dialog is moved and sized by its own rule when it opens.
constexpr DialogItemTemplate kResizeItems[] = {
    {WC_STATICW, u"Resize this card to:", 0, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 8, 8, 100, 10},
    {WC_EDITW, u"1", kResizeSizeFieldId, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 8, 22, 60, 12},
    // Bound to the edit created just before it; the dialog writes the edit's text itself.
    {UPDOWN_CLASSW, u"", kResizeStepperId, WS_VISIBLE | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_ALIGNRIGHT, 0, 68, 22, 10,
     12},
    {WC_STATICW, u"MB", 0, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 72, 24, 20, 10},
    {WC_BUTTONW, u"Resize", kResizeButtonId, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 8, 42, 60, 14},
    {WC_BUTTONW, u"Cancel", kResizeCancelButtonId, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 78, 42, 60, 14},
};

// The tree is moved over the dialog's content area when the dialog lays itself out.
constexpr DialogItemTemplate kAddExistingItems[] = {
    {WC_TREEVIEWW, u"", kCardFileTreeId,
     WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 0, 0, 20, 160, 120},
};

constexpr MenuBarButton kAddCancelButtons[] = {
    {kAddCommand, static_cast<UINT>(kAddLabel.id), false, 0},
    {kAddCancelCommand, static_cast<UINT>(kAddCancelLabel.id), false, 0},
};

}  // namespace

const DialogTemplate kResizeTemplate{DS_SETFONT | DS_MODALFRAME, 0, 0, 0, 123, 50, u"Resize", u"System", 8,
                                     kResizeItems};
const DialogTemplate kAddExistingTemplate{0, 0, 0, 0, 160, 140, u"Velnor", u"System", 8, kAddExistingItems};
const MenuBarTemplate kAddCancelMenuBar{0, kAddCancelButtons};
