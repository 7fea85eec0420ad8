// The resources of the enter-password dialog and the About box: their dialog templates, the
// menu bars they create and the labels of those bars. The card manager's resource module and
// the test programs list them by these ids.
#pragma once

#include "platform/ui/framework/DialogBase.h"
#include "platform/ui/framework/ResourceTables.h"
#include "platform/ui/shell/MenuBar.h"

inline constexpr int kEnterPasswordTemplateId = 147;
inline constexpr int kAboutTemplateId = 139;

// "Done" and "Cancel": the bar of the password dialogs, the card properties and the button
// assignment.
inline constexpr int kDoneCancelMenuBarId = 130;
inline constexpr platform::UINT kDoneCommand = 32783;
inline constexpr platform::UINT kCancelCommand = 32786;

// The About box's bar: one key, labelled when the box starts, that closes it.
inline constexpr int kAboutMenuBarId = 139;
inline constexpr platform::UINT kAboutCloseCommand = platform::IDCANCEL;

// Labels of the keys, for the module's string table.
inline constexpr platform::StringEntry kDoneLabel{32784, u"Done"};
inline constexpr platform::StringEntry kCancelLabel{32787, u"Cancel"};

extern const platform::DialogTemplate kEnterPasswordTemplate;
extern const platform::DialogTemplate kAboutTemplate;
extern const platform::MenuBarTemplate kDoneCancelMenuBar;
extern const platform::MenuBarTemplate kAboutMenuBar;
