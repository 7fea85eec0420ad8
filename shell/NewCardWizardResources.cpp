#include "shell/NewCardWizardResources.h"

using namespace platform;

namespace {

constexpr MenuBarButton kNextCancelButtons[] = {
    {kNextCommand, static_cast<UINT>(kNextLabel.id), false, 0},
    {kNextCancelCommand, static_cast<UINT>(kNextCancelLabel.id), false, 0},
};
constexpr MenuBarButton kFinishCancelButtons[] = {
    {kFinishCommand, static_cast<UINT>(kFinishLabel.id), false, 0},
    {kFinishCancelCommand, static_cast<UINT>(kFinishCancelLabel.id), false, 0},
};

}  // namespace

// The wizard makes all its controls at run time and fills the screen; its fields and lists
// take Tahoma, as the card properties' do.
const DialogTemplate kNewCardTemplate{DS_SETFONT, 0, 0, 0, 160, 140, u"Velnor", u"Tahoma", 8};
const MenuBarTemplate kNextCancelMenuBar{0, kNextCancelButtons};
const MenuBarTemplate kFinishCancelMenuBar{0, kFinishCancelButtons};
