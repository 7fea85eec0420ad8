/*
 * Creates the dialogs' scaled font, measures texts in a memory device context, and reads a field's
 * text straight into the caller's string.
 */
#include "shell/DialogText.h"

#include <algorithm>
#include <memory>

#include "platform/ui/window/User.h"

using namespace platform;

namespace {
constexpr int kFontHeight = 13;
}  // namespace

HFONT CreateDialogFont(int scale, int weight) {
  LOGFONT request;
  // The height grows with the screen scale: scale 2 asks for 26.
  request.lfHeight = kFontHeight * scale;
  request.lfWeight = weight;
  request.lfFaceName = u"System";
  return CreateFontIndirect(request);
}

int WidestText(const HFONT& font, std::initializer_list<std::u16string_view> texts) {
  const std::unique_ptr<DeviceContext> measuring = CreateCompatibleDC(nullptr);
  if (!measuring || !font) return 0;
  measuring->SelectObject(font);
  int widest = 0;
  for (std::u16string_view text : texts) {
    SIZE size{};
    measuring->GetTextExtentPoint32(text, &size);
    widest = std::max(widest, static_cast<int>(size.cx));
  }
  return widest;
}

void ReadSecret(HWND field, std::u16string& secret) {
  // The one extra character leaves room for the terminating null; the second resize keeps only the
  // characters actually copied.
  secret.resize(static_cast<std::size_t>(GetWindowTextLengthW(field)) + 1);
  secret.resize(static_cast<std::size_t>(GetWindowTextW(field, secret.data(), static_cast<int>(secret.size()))));
}
