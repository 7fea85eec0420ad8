/*
 * Gathers the card manager's resources into one module: the Tools menu with its card operations,
 * the menu bar of each dialog, the dialog templates from the dialog resource headers, an icon
 * drawn at run time, and the strings for the bar keys. Each table pairs an id with a pointer to
 * its template or drawer. CardManagerResources hands out the module built from these tables.
 */
#include "shell/CardManagerResources.h"

#include "platform/ui/framework/ResourceTables.h"
#include "platform/ui/menus/Menus.h"
#include "platform/ui/shell/MenuBar.h"
#include "shell/CardEditDialogResources.h"
#include "shell/CardFileDialogResources.h"
#include "shell/DialogResources.h"
#include "shell/MainDialog.h"
#include "shell/NewCardWizardResources.h"
#include "skin/SkinMessageBox.h"

using namespace platform;

namespace {

constexpr MenuItemTemplate kCardOperations[] = {
    {MF_STRING, command::kMount, u"Mount", {}},
    {MF_STRING, command::kDismount, u"Dismount", {}},
    {MF_STRING, command::kDelete, u"Delete", {}},
    {MF_STRING, command::kExplore, u"Explore", {}},
    {MF_STRING, command::kChangePassword, u"Change Password...", {}},
    {MF_STRING, command::kProperties, u"Properties...", {}},
};
// Card Operations is a submenu inside Tools, and Tools is the only popup of the main menu; the
// item ids come from the command namespace.
constexpr MenuItemTemplate kTools[] = {
    {MF_STRING, command::kNewCard, u"New Card", {}},
    {MF_STRING, command::kAddExistingCard, u"Add Existing Card", {}},
    {MF_POPUP, 0, u"Card Operations", kCardOperations},
    {MF_STRING, command::kOptions, u"Options", {}},
    {MF_STRING, command::kAbout, u"About", {}},
};
constexpr MenuItemTemplate kMainMenuItems[] = {{MF_POPUP, 0, u"Tools", kTools}};
constexpr MenuTemplate kMainMenu{kMainMenuItems};

constexpr UINT kToolsButton = 32771;
constexpr UINT kToolsText = 32773;
constexpr UINT kExitText = 32776;
// Each button names its command and the string id of its label, so kToolsText and kExitText must
// also appear in kStrings.
constexpr MenuBarButton kMainButtons[] = {{kToolsButton, kToolsText, true, 0}, {command::kExit, kExitText, false, 0}};
constexpr MenuBarTemplate kMainBar{kMainMenuBar, kMainButtons};

constexpr DialogTemplate kMainDialog{WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                                     WS_EX_CAPTIONOKBTN | WS_EX_APPWINDOW,
                                     0,
                                     0,
                                     130,
                                     90,
                                     u"Velnor",
                                     u"Tahoma",
                                     8};

// The product's icon: a storage card with its top-right corner cut and gold contacts.
HICON DrawProgramIcon(int size) {
  const HBITMAP color = Bitmap::Create(size, size);
  const HBITMAP mask = Bitmap::Create(size, size);
  // Example at size 32: margin 4, cut 8 and contacts top 8, so the contacts span rows 8 to 13 and
  // columns 8 to 23.
  const int margin = size / 8;
  const int cut = size / 4;
  const int contactsTop = margin + size / 8;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // The diagonal test removes the top-right corner: at size 32, row 0 keeps columns 4 to 20,
      // and from row 8 down the full width up to column 27 is kept.
      const bool inside = x >= margin && x < size - margin && x - (size - margin - cut) <= y;  // corner cut
      const bool contact = inside && y >= contactsTop && y < contactsTop + size / 5 && x >= margin + size / 8 &&
                           x < size - margin - size / 8 && (x - margin) % (size / 8 + 1) != 0;
      color->surface().SetPixel(x, y, !inside ? RGB(0, 0, 0) : contact ? RGB(224, 180, 40) : RGB(32, 84, 170));
      // The mask is black over the card and white around it, while the color bitmap is black
      // around it.
      mask->surface().SetPixel(x, y, inside ? RGB(0, 0, 0) : RGB(255, 255, 255));
    }
  }
  ICONINFO info;
  info.hbmColor = color;
  info.hbmMask = mask;
  return CreateIconIndirect(info);
}
constexpr IconResource kProgramIconResource{DrawProgramIcon};

constexpr ResourceEntry<MenuTemplate> kMenus[] = {{kMainMenuBar, &kMainMenu}};
constexpr ResourceEntry<MenuBarTemplate> kMenuBars[] = {
    {kMainMenuBar, &kMainBar},
    {kDoneCancelMenuBarId, &kDoneCancelMenuBar},
    {kAddCancelMenuBarId, &kAddCancelMenuBar},
    {kAboutMenuBarId, &kAboutMenuBar},
    {kNextCancelMenuBarId, &kNextCancelMenuBar},
    {kFinishCancelMenuBarId, &kFinishCancelMenuBar},
};
// Pairs each dialog's template id with its template, covering the main window and every dialog and
// message box the program opens.
constexpr ResourceEntry<DialogTemplate> kDialogs[] = {
    {kMainDialogTemplate, &kMainDialog},
    {kEnterPasswordTemplateId, &kEnterPasswordTemplate},
    {kResizeTemplateId, &kResizeTemplate},
    {kAddExistingTemplateId, &kAddExistingTemplate},
    {kCardPropertiesTemplateId, &kCardPropertiesTemplate},
    {kChangePasswordTemplateId, &kChangePasswordTemplate},
    {kAboutTemplateId, &kAboutTemplate},
    {kNewCardTemplateId, &kNewCardTemplate},
    {kMessageBoxTemplateId, &kMessageBoxTemplate},
};
constexpr ResourceEntry<IconResource> kIcons[] = {{kProgramIcon, &kProgramIconResource}};
// Most bar key labels come from the dialog resource headers; only the Tools and Exit labels are
// written here.
constexpr StringEntry kStrings[] = {{kToolsText, u"Tools"}, {kExitText, u"Exit"}, kDoneLabel, kCancelLabel,
                                    kAddLabel, kAddCancelLabel, kNextLabel, kNextCancelLabel,
                                    kFinishLabel, kFinishCancelLabel};

}  // namespace

// Built on the first call as a function-local static, after which the same module is returned for
// the rest of the program.
const ResourceModule& CardManagerResources() {
  static const ResourceModule module{
      .menus = kMenus, .menuBars = kMenuBars, .dialogs = kDialogs, .icons = kIcons, .strings = kStrings};
  return module;
}
