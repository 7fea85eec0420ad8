// The resources of the new card wizard: its dialog template and its two menu bars, "Next" and
// "Cancel" while a password page is still to come, "Finish" and "Cancel" when none is, with the
// labels of their keys. The card manager's resource module and the test programs list them by
// these ids.
#pragma once

#include "platform/ui/framework/DialogBase.h"
#include "platform/ui/framework/ResourceTables.h"
#include "platform/ui/shell/MenuBar.h"

inline constexpr int kNewCardTemplateId = 144;

inline constexpr int kNextCancelMenuBarId = 131;
inline constexpr platform::UINT kNextCommand = 32825;
inline constexpr platform::UINT kNextCancelCommand = 32823;

inline constexpr int kFinishCancelMenuBarId = 132;
inline constexpr platform::UINT kFinishCommand = 32794;
inline constexpr platform::UINT kFinishCancelCommand = 32797;

// Labels of the keys, for the module's string table.
inline constexpr platform::StringEntry kNextLabel{32826, u"Next"};
inline constexpr platform::StringEntry kNextCancelLabel{32824, u"Cancel"};
inline constexpr platform::StringEntry kFinishLabel{32795, u"Finish"};
inline constexpr platform::StringEntry kFinishCancelLabel{32798, u"Cancel"};

extern const platform::DialogTemplate kNewCardTemplate;
extern const platform::MenuBarTemplate kNextCancelMenuBar;
extern const platform::MenuBarTemplate kFinishCancelMenuBar;
