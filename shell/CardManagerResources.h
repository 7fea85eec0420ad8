// The card manager's resources: its menu, menu bars, dialog templates, strings and icon.
#pragma once
#include "platform/ui/menus/Resources.h"

const platform::ResourceModule& CardManagerResources();
