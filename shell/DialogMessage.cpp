/*
 * Passes the message's text and style to the skinned message box.
 */
#include "shell/DialogMessage.h"

#include "skin/SkinMessageBox.h"

int ShowDialogMessage(platform::CWindowBase* owner, const engine::UserMessage& message) {
  return SkinMessageBox(owner, message.text, u"Velnor", message.style);
}
