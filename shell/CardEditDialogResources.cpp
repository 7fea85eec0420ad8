#include "shell/CardEditDialogResources.h"

using namespace platform;

// Both make their controls at run time and fill the screen. The properties' fields and list
// take Tahoma; the password fields keep the system face, as in the enter-password dialog.
const DialogTemplate kCardPropertiesTemplate{DS_SETFONT, 0, 0, 0, 160, 140, u"Velnor", u"Tahoma", 8};
const DialogTemplate kChangePasswordTemplate{0, 0, 0, 0, 160, 140, u"Velnor"};
