// How the card dialogs tell the user what the card engine answered: by default in the skinned
// message box with the caption "Velnor". A dialog takes the way to show them from its caller, so
// a test program can see each text as well as the box.
#pragma once

#include <functional>

#include "engine/CardEditing.h"
#include "platform/ui/framework/WindowBase.h"

// Shows the message over `owner` and answers the pressed button's id.
using DialogMessageShower = std::function<int(platform::CWindowBase* owner, const engine::UserMessage& message)>;

// The skinned message box, caption "Velnor".
int ShowDialogMessage(platform::CWindowBase* owner, const engine::UserMessage& message);
