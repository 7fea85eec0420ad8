// The drawing layer's two everyday jobs: laying out a wrapped paragraph (a message box) and
// painting a full portrait screen (the main window with its card list).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/ui/gdi/Gdi.h"

namespace {

using namespace platform;

// The static_assert in BM_WrapParagraph holds this text to 195–205 characters, so wrap timings
// stay comparable when the wording changes.
constexpr std::u16string_view kParagraph =
    u"The card could not be mounted because the password you entered does not match the one "
    u"it was created with. Check that the caps lock is off and try again, or choose Cancel to "
    u"return to the card list.";

// Only height, weight, quality, family and face are set; the paint benchmark uses FW_BOLD for the
// title and the default weight for list text.
HFONT Tahoma(int height, int weight = FW_NORMAL) {
  LOGFONT request;
  request.lfHeight = height;
  request.lfWeight = weight;
  request.lfQuality = CLEARTYPE_QUALITY;
  request.lfPitchAndFamily = FF_SWISS;
  request.lfFaceName = u"Tahoma";
  return CreateFontIndirect(request);
}

void BM_WrapParagraph(benchmark::State& state) {
  static_assert(kParagraph.size() >= 195 && kParagraph.size() <= 205);
  auto dc = CreateCompatibleDC(nullptr);
  dc->SelectObject(Tahoma(13));
  for (auto _ : state) {
    // The rect is 216 pixels wide and zero high; DT_CALCRECT makes DrawText wrap and grow its
    // bottom without painting, so it is rebuilt each iteration.
    RECT rect{15, 40, 231, 40};
    benchmark::DoNotOptimize(dc->DrawText(kParagraph, &rect, DT_WORDBREAK | DT_CALCRECT));
  }
}
BENCHMARK(BM_WrapParagraph)->Unit(benchmark::kMicrosecond);

// A bar image like the skin's, stretched over the header as the frame does.
HBITMAP MakeHeaderImage() {
  HBITMAP image = CreateCompatibleBitmap(nullptr, 120, 26);
  auto dc = CreateCompatibleDC(nullptr);
  dc->SelectObject(image);
  for (int y = 0; y < 26; ++y) {
    // Row shades run from 80 at the top to 80 + 25 * 4 = 180 at the bottom row.
    const auto shade = static_cast<std::uint8_t>(80 + y * 4);
    dc->FillSolidRect({0, y, 120, y + 1}, RGB(40, shade, 160));
  }
  return image;
}

void BM_PaintScreen(benchmark::State& state) {
  const HBITMAP header = MakeHeaderImage();
  auto headerDC = CreateCompatibleDC(nullptr);
  headerDC->SelectObject(header);
  const HFONT font = Tahoma(13);
  const HFONT titleFont = Tahoma(13, FW_BOLD);
  auto dc = CreateCompatibleDC(nullptr);
  const HBITMAP screen = CreateCompatibleBitmap(dc.get(), 240, 320);
  const std::u16string names[] = {u"Documents", u"Photos 2006", u"A very long card name for the list", u"Mail"};
  const HPEN framePen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));

  for (auto _ : state) {
    // The screen bitmap is selected for each pass and the previous one restored at its end, so
    // each iteration starts from the same selection.
    const HBITMAP previous = dc->SelectObject(screen);
    dc->FillSolidRect({0, 0, 240, 320}, RGB(255, 255, 255));
    // The 120-pixel image is stretched to 240 pixels wide at its full 26-pixel height.
    dc->StretchBlt(0, 0, 240, 26, headerDC.get(), 0, 0, 120, 26, SRCCOPY);
    dc->SetBkMode(TRANSPARENT);
    dc->SelectObject(titleFont);
    dc->SetTextColor(RGB(255, 255, 255));
    RECT title{25, 4, 200, 20};
    dc->DrawText(u"Velnor", &title, DT_SINGLELINE | DT_VCENTER);
    dc->FillSolidRect({0, 27, 240, 28}, 0x797979);

    // Thirteen rows of 20 pixels plus 2 for the frame: top 29, bottom 29 + 260 + 2 = 291.
    const RECT list{1, 29, 239, 29 + 13 * 20 + 2};
    dc->SelectObject(framePen);
    // With the null brush, Rectangle draws only the outline over the row fills.
    dc->SelectObject(GetStockBrush(NULL_BRUSH));
    dc->Rectangle(list.left, list.top, list.right, list.bottom);
    dc->SelectObject(font);
    dc->SetTextColor(RGB(0, 0, 0));
    for (int row = 0; row < 13; ++row) {
      // Row tops are 30 + row * 20, so row 12 spans 270 to 290, inside the frame's bottom of 291.
      const int top = list.top + 1 + row * 20;
      // Even rows are light blue and odd rows white, starting with blue at row 0.
      dc->FillSolidRect({list.left + 1, top, list.right - 1, top + 20}, row % 2 ? RGB(255, 255, 255) : RGB(0xCE, 0xE7, 0xEF));
      RECT name{list.left + 23, top, 118, top + 20};
      RECT size{120, top, 178, top + 20};
      RECT used{180, top, list.right - 2, top + 20};
      // The name column ends at x 118, so DT_END_ELLIPSIS shortens the long third name; names
      // repeat every four rows.
      dc->DrawText(names[row % 4], &name, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
      dc->DrawText(u" 16.0 MB", &size, DT_SINGLELINE | DT_VCENTER);
      dc->DrawText(u"  2.5 MB", &used, DT_SINGLELINE | DT_VCENTER);
    }
    dc->SelectObject(previous);
    // ClobberMemory makes the pass's pixel writes count as observable, so the drawing is not
    // optimized away.
    benchmark::ClobberMemory();
  }
}
// Ten repetitions are reported only as their mean, median and spread.
BENCHMARK(BM_PaintScreen)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace
