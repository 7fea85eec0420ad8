/*
 * Registers the window classes of the standard and common controls with their procedures, once per
 * program no matter how many times or from how many threads InitCommonControls is called. Only the
 * list and tree views get CS_DBLCLKS, so only they receive double clicks as messages.
 */
#include <mutex>

#include "platform/ui/controls/ControlProcedures.h"
#include "platform/ui/controls/ControlSupport.h"
#include "platform/ui/controls/Controls.h"

namespace platform {

void InitCommonControls() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    using namespace controls;
    RegisterControlClass(WC_STATICW, StaticProcedure);
    RegisterControlClass(WC_BUTTONW, ButtonProcedure);
    RegisterControlClass(WC_EDITW, EditProcedure);
    RegisterControlClass(WC_COMBOBOXW, ComboBoxProcedure);
    RegisterControlClass(WC_COMBOLBOXW, ComboPopupProcedure);
    RegisterControlClass(UPDOWN_CLASSW, UpDownProcedure);
    RegisterControlClass(WC_HEADERW, HeaderProcedure);
    RegisterControlClass(WC_LISTVIEWW, ListViewProcedure, CS_DBLCLKS);
    RegisterControlClass(WC_TREEVIEWW, TreeViewProcedure, CS_DBLCLKS);
  });
}

}  // namespace platform
