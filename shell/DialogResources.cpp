#include "shell/DialogResources.h"

using namespace platform;

namespace {

constexpr MenuBarButton kDoneCancelButtons[] = {
    {kDoneCommand, static_cast<UINT>(kDoneLabel.id), false, 0},
    {kCancelCommand, static_cast<UINT>(kCancelLabel.id), false, 0},
};
// No label of its own: the box names its key when it starts.
constexpr MenuBarButton kAboutButtons[] = {{kAboutCloseCommand, 0, false, 0}};

}  // namespace

// The enter-password dialog makes its only control at run time and fills the screen.
const DialogTemplate kEnterPasswordTemplate{0, 0, 0, 0, 160, 140, u"Velnor"};
const DialogTemplate kAboutTemplate{0, 0, 0, 0, 186, 93, u"Velnor"};
const MenuBarTemplate kDoneCancelMenuBar{0, kDoneCancelButtons};
const MenuBarTemplate kAboutMenuBar{0, kAboutButtons};
