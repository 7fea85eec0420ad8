// The resources of the change-password dialog and the card properties dialog: their dialog
// templates. Both use the "Done"/"Cancel" bar of shell/DialogResources.h; the card manager's
// resource module and the test programs list the templates by these ids.
#pragma once

#include "platform/ui/framework/ResourceTables.h"

inline constexpr int kCardPropertiesTemplateId = 142;
inline constexpr int kChangePasswordTemplateId = 143;

extern const platform::DialogTemplate kCardPropertiesTemplate;
extern const platform::DialogTemplate kChangePasswordTemplate;
