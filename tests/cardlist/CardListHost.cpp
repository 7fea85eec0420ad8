// A small program for the card list's automation tests: a full-screen framework dialog holding
// the list where the main window puts it, filled through the engine's view of it. The line with
// id 100 tells the last card message that reached the dialog ("message 3000"); the hidden line
// with id 101 describes the rows, columns and header as JSON, once each tap has been handled.
// It shows three cards: "Delta" mounted with a password, "Bravo" without one, "Charlie" with one.
#include <nlohmann/json.hpp>

#include <string>

#include "platform/core/Text.h"
#include "platform/ui/controls/StandardControls.h"
#include "platform/ui/framework/AppBase.h"
#include "platform/ui/framework/DialogBase.h"
#include "platform/ui/shell/Shell.h"
#include "shell/ListCardRows.h"
#include "shell/MainLayout.h"
#include "shell/SkinListCtrl.h"
#include "skin/ScreenDetection.h"
#include "skin/SkinConfig.h"

using namespace platform;
using nlohmann::json;

namespace {

constexpr int kToldId = 100;
constexpr int kStatusId = 101;
constexpr int kListId = 1001;
// Posted, not sent, to the dialog itself on each stylus press and release, so it queues behind the
// input and OnDescribe runs only after the list has handled the tap.
constexpr UINT kDescribe = WM_APP + 1;

// The told line starts as "ready" and is 120 by 10 dialog units; the status line lacks WS_VISIBLE,
// so its JSON text is held without being shown.
constexpr DialogItemTemplate kItems[] = {
    {WC_STATICW, u"ready", kToldId, WS_VISIBLE, 0, 0, 0, 120, 10},
    {WC_STATICW, u"", kStatusId, 0, 0, 0, 0, 10, 10},
};
constexpr DialogTemplate kHostTemplate{DS_SETFONT, 0, 0, 0, 130, 90, u"Card list", u"Tahoma", 8, kItems};
// Resource id 102 is the one CHostDialog's constructor passes to CDialogBase, tying the dialog to
// kHostTemplate.
constexpr ResourceEntry<DialogTemplate> kDialogs[] = {{102, &kHostTemplate}};
constexpr ResourceModule kModule{.dialogs = kDialogs};

engine::CardRow Card(std::u16string name, bool mounted, bool password, std::u16string size) {
  return engine::CardRow{.mounted = mounted,
                         .passwordRequired = password,
                         .name = std::move(name),
                         .sizeText = std::move(size),
                         .usedText = u"  0.1 MB"};
}

json RectJson(const RECT& rect) { return json::array({rect.left, rect.top, rect.right, rect.bottom}); }

// Moves a client rectangle to screen coordinates by converting its top-left corner and keeping
// width and height: client {0, 0, 100, 20} in a window whose client origin is at screen (5, 30)
// becomes {5, 30, 105, 50}.
RECT OnScreen(HWND window, const RECT& client) {
  POINT corner{client.left, client.top};
  ClientToScreen(window, &corner);
  return {corner.x, corner.y, corner.x + RectWidth(client), corner.y + RectHeight(client)};
}

class CHostDialog : public CDialogBase {
 public:
  CHostDialog() : CDialogBase(102, nullptr) {}

  const MessageMap* GetMessageMap() const override {
    using R = Routes<CHostDialog>;
    // Built once on first use; WM_USER + 3000 through WM_USER + 3012 go to OnCardMessage and
    // kDescribe to OnDescribe, with anything else left to the chained CDialogBase map.
    static const MessageMap map{CDialogBase::ThisMessageMap(),
                                {R::MessageRange(WM_USER + 3000, WM_USER + 3012, &CHostDialog::OnCardMessage),
                                 R::Message(kDescribe, &CHostDialog::OnDescribe)}};
    return &map;
  }

 protected:
  BOOL OnInitDialog() override {
    SHINITDLGINFO info;
    info.hDlg = GetSafeHwnd();
    info.dwFlags = SHIDIF_SIZEDLGFULLSCREEN;
    SHInitDialog(&info);
    const int scale = ScreenScale();
    const RECT place = ComputeMainLayout(scale, ScreenLayoutClass(), 0, 0, 0).list;
    list_.Create(place, this, kListId, 0, true);
    // The told line sits 2 scale units under the list and is 200 by 14 scale units; at scale 2
    // that is 4 pixels below, 400 by 28 pixels.
    MoveWindow(GetDlgItem(GetSafeHwnd(), kToldId), place.left, place.bottom + 2 * scale, 200 * scale, 14 * scale, TRUE);
    const ColumnWidths widths = CreationColumnWidths(place, scale);
    list_.SetColumnWidths(widths.card, widths.size, widths.used);
    rows_.AppendRow(Card(u"Delta", true, true, u" 12.0 MB"));
    rows_.AppendRow(Card(u"Bravo", false, false, u"  2.5 MB"));
    rows_.AppendRow(Card(u"Charlie", false, true, u"100.0 KB"));
    // Counted before SetRealRowCount, which pads the list with blank rows up to a page, so this
    // stays at the three cards.
    const auto cards = static_cast<int>(rows_.RowCount());
    rows_.SelectAndFocusRow(0);
    list_.SetRealRowCount(cards);
    list_.SetSeparatorText(u"blank");
    Describe();
    return FALSE;
  }

  // Stylus input may change the rows; they are described after it has been handled.
  bool PreTranslateMessage(MSG& message) override {
    if (message.message == WM_LBUTTONDOWN || message.message == WM_LBUTTONUP) PostMessageW(*this, kDescribe, 0, 0);
    return CDialogBase::PreTranslateMessage(message);
  }

 private:
  LRESULT OnCardMessage(UINT message, WPARAM, LPARAM) {
    // The offset from WM_USER names the command: WM_USER + 3004 shows as "message 3004".
    const std::u16string told = u"message " + Utf8ToUtf16(std::to_string(message - WM_USER));
    SetWindowTextW(GetDlgItem(GetSafeHwnd(), kToldId), told.c_str());
    Describe();
    return 0;
  }

  LRESULT OnDescribe(WPARAM, LPARAM) {
    Describe();
    return 0;
  }

  // Gathers, for every row including blank ones, the cell texts, row value, selection and focus
  // and screen rectangle, then the column widths and the header and list areas on screen. The
  // status line is rewritten only when the JSON differs from the last text written.
  void Describe() {
    json rows = json::array();
    for (int row = 0; row < list_.RowCount(); ++row) {
      json texts = json::array();
      for (int column = 0; column < 3; ++column) texts.push_back(Utf16ToUtf8(list_.CellText(row, column)));
      RECT bounds;
      // LVIR_BOUNDS gives list client coordinates, hence OnScreen with the list as the window; the
      // header below is converted with its own window.
      ListView_GetItemRect(list_, row, &bounds, LVIR_BOUNDS);
      rows.push_back({{"texts", texts},
                      {"value", list_.GetRowValue(row, 0)},
                      {"selected", ListView_GetItemState(list_, row, LVIS_SELECTED) != 0},
                      {"focused", ListView_GetItemState(list_, row, LVIS_FOCUSED) != 0},
                      {"rect", RectJson(OnScreen(list_, bounds))}});
    }
    json columns = json::array();
    for (int column = 0; column < 3; ++column) columns.push_back(ListView_GetColumnWidth(list_, column));
    const HWND header = ListView_GetHeader(list_);
    RECT headerRect;
    GetClientRect(header, &headerRect);
    RECT listRect;
    GetClientRect(list_, &listRect);
    const json status{{"rows", rows},
                      {"columns", columns},
                      {"header", RectJson(OnScreen(header, headerRect))},
                      {"list", RectJson(OnScreen(list_, listRect))},
                      {"platformKind", PlatformKind()}};
    const std::u16string text = Utf8ToUtf16(status.dump());
    if (text != last_) {
      last_ = text;
      SetWindowTextW(GetDlgItem(GetSafeHwnd(), kStatusId), text.c_str());
    }
  }

  CSkinListCtrl list_;
  // rows_ is built from list_, so list_ must stay declared above it to be constructed first.
  ListCardRows rows_{list_};
  std::u16string last_;
};

class CHostApp : public CAppBase {
 public:
  CHostApp() : CAppBase(kModule) {}
  bool InitInstance() override {
    ThisSkinConfig();  // settles the screen values before the first window
    CHostDialog dialog;
    // The dialog lives in this frame, so the main window is cleared once DoModal returns and
    // before the dialog is destroyed.
    SetMainWindow(&dialog);
    dialog.DoModal();
    SetMainWindow(nullptr);
    return false;
  }
};

CHostApp gApplication;

}  // namespace

int main(int argc, char** argv) { return RunApplication(argc, argv); }
