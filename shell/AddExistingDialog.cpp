#include "shell/AddExistingDialog.h"

#include <algorithm>
#include <utility>

#include "engine/CardEditing.h"
#include "engine/KeyFile.h"
#include "platform/core/Text.h"
#include "platform/ui/window/User.h"
#include "shell/CardFileDialogResources.h"
#include "shell/FolderListing.h"
#include "skin/ScreenDetection.h"

using namespace platform;

namespace {

constexpr std::u16string_view kCardFileFilter = u".nbl";
constexpr std::u16string_view kCardFileEnding = u"nbl";
constexpr std::u16string_view kKeyFileEnding = u".sys";

const SkinFrameSettings kFrameSettings{kAddCancelMenuBarId, {4, 5}, kDialogTitleTop, kAddCommand, kAddCancelCommand};

bool EndsWithNoCase(std::u16string_view text, std::u16string_view ending) {
  return text.size() >= ending.size() && EqualsNoCase(text.substr(text.size() - ending.size()), ending);
}

}  // namespace

CAddExistingDialog::CAddExistingDialog(CWindowBase* parent, const Device& device, DialogMessageShower showMessage)
    : CSkinFrame(kAddExistingTemplateId, parent, kFrameSettings),
      device_(device),
      showMessage_(std::move(showMessage)),
      browser_(device) {}

CAddExistingDialog::~CAddExistingDialog() = default;

const MessageMap* CAddExistingDialog::GetMessageMap() const {
  using R = Routes<CAddExistingDialog>;
  static const MessageMap map{CSkinFrame::ThisMessageMap(), {R::Message(WM_SIZE, &CAddExistingDialog::OnSize)}};
  return &map;
}

void CAddExistingDialog::OnOK() {
  const std::u16string path = browser_.SelectedPath();
  // Folders and nothing selected come back empty and fail here too.
  if (!EndsWithNoCase(path, kCardFileEnding)) {
    showMessage_(this, engine::UserMessage{std::u16string(kInvalidDataFileText), engine::kMessageIconStop});
    return;
  }
  keyFileFound_ = KeyFileBeside(path);
  chosenPath_ = path;
  CSkinFrame::OnOK();
}

void CAddExistingDialog::OnCancel() {
  chosenPath_.clear();
  keyFileFound_ = false;
  CSkinFrame::OnCancel();
}

// The tree fills everything below the header's separator.
void CAddExistingDialog::ComputeContentLayout() {
  RECT client{};
  GetClientRect(*this, &client);
  const int top = barHeight() + 2 * ScreenScale();
  treeRect_ = RECT{client.left, top, client.right, std::max(top, client.bottom)};
}

void CAddExistingDialog::CreateControls() {
  browser_.SetUp(kCardFileTreeId, *this, kCardFileFilter);
  PlaceControls();
  SetFocus(browser_);
}

void CAddExistingDialog::PlaceControls() {
  const HWND tree = GetDlgItem(*this, kCardFileTreeId);
  if (tree) MoveWindow(tree, treeRect_.left, treeRect_.top, RectWidth(treeRect_), RectHeight(treeRect_), TRUE);
}

// The shell keeps the dialog over the screen's work area, which changes with a rotation.
LRESULT CAddExistingDialog::OnSize(WPARAM wParam, LPARAM lParam) {
  ComputeContentLayout();
  PlaceControls();
  return DefWindowProc(WM_SIZE, wParam, lParam);
}

// Only an entry named exactly as the key file counts. Its name keeps the card file's letter
// case, so a card file ending in ".NBL" never finds one.
bool CAddExistingDialog::KeyFileBeside(std::u16string_view cardFilePath) const {
  const std::size_t slash = cardFilePath.rfind(u'\\');
  const std::u16string folder(cardFilePath.substr(0, slash == std::u16string_view::npos ? 0 : slash));
  const std::u16string keyFilePath = engine::KeyFilePathOf(cardFilePath);
  bool found = false;
  VisitFolder(device_, folder, [&](const FolderEntry& entry) {
    if (entry.folder || !EndsWithNoCase(entry.name, kKeyFileEnding)) return true;
    found = folder + u'\\' + entry.name == keyFilePath;
    return !found;
  });
  return found;
}
