/*
 * Computes the header rectangles and the header image sources purely from their arguments.
 */
#include "skin/SkinFrameLayout.h"

#include "skin/ScreenDetection.h"

using platform::RECT;

FrameHeaderLayout ComputeFrameHeader(int screenScale, int layoutClass, int barHeight, int titleWidth, int iconWidth,
                                     int titleTopUnits) {
  const int s = screenScale;
  const bool landscape = layoutClass == kLayoutLandscape;
  FrameHeaderLayout layout;
  // Scale 2, portrait, bar 52, title 100 and icon 48 wide, title top 6: header 0,0-480,52; title
  // 50,12-150,40; icon 430,4-478,48.
  layout.header = RECT{0, 0, (landscape ? 320 : 240) * s, barHeight};
  const int titleLeft = (landscape ? 35 : 25) * s;
  layout.title = RECT{titleLeft, titleTopUnits * s, titleLeft + titleWidth, barHeight - 6 * s};
  const int iconLeft = layout.header.right - 25 * s;
  layout.icon = RECT{iconLeft, (landscape ? 3 : 2) * s, iconLeft + iconWidth, barHeight - 2 * s};
  return layout;
}

FrameHeaderSources FrameHeaderSourcesFor(int highResolution, int layoutClass, FrameTitleElement title) {
  const bool landscape = layoutClass == kLayoutLandscape;
  // The bar image number is 0 or 2 at normal resolution and 1 or 3 at high, the larger in
  // landscape; the icon number is always 0.
  if (highResolution != 0) {
    return {u"ICON48", u"ICON48_INDEX", u"ICON48_ALPHA", u"ICON48_ALPHA_INDEX", 0, title.highResolution,
            landscape ? 3u : 1u};
  }
  return {u"ICON24", u"ICON24_INDEX", u"ICON24_ALPHA", u"ICON24_ALPHA_INDEX", 0, title.normal, landscape ? 2u : 0u};
}
