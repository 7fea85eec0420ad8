// The resources of the dialogs that work on a card's file: the resize dialog (its template
// holds all its controls) and the add-existing-card dialog (its tree and its menu bar). The
// card manager's resource module and the test programs list them by these ids.
#pragma once

#include "platform/ui/framework/DialogBase.h"
#include "platform/ui/framework/ResourceTables.h"
#include "platform/ui/shell/MenuBar.h"

inline constexpr int kResizeTemplateId = 140;
inline constexpr int kAddExistingTemplateId = 141;

// The resize dialog's controls.
inline constexpr int kResizeSizeFieldId = 1000;
inline constexpr int kResizeStepperId = 1001;
inline constexpr int kResizeButtonId = 1002;
inline constexpr int kResizeCancelButtonId = 1003;

// The add-existing-card dialog's tree of folders and card files.
inline constexpr int kCardFileTreeId = 1003;

// "Add" and "Cancel": the add-existing-card dialog's bar.
inline constexpr int kAddCancelMenuBarId = 133;
inline constexpr platform::UINT kAddCommand = 32799;
inline constexpr platform::UINT kAddCancelCommand = 32802;

// Labels of the keys, for the module's string table.
inline constexpr platform::StringEntry kAddLabel{32800, u"Add"};
inline constexpr platform::StringEntry kAddCancelLabel{32803, u"Cancel"};

extern const platform::DialogTemplate kResizeTemplate;
extern const platform::DialogTemplate kAddExistingTemplate;
extern const platform::MenuBarTemplate kAddCancelMenuBar;
