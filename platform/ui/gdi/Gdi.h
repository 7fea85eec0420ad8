// The drawing layer in one include: device contexts, bitmaps, pens, brushes, fonts, regions,
// icons and PNG pictures.
#pragma once

#include "platform/ui/gdi/Bitmap.h"
#include "platform/ui/gdi/Color.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Font.h"
#include "platform/ui/gdi/GdiObjects.h"
#include "platform/ui/gdi/Geometry.h"
#include "platform/ui/gdi/Icon.h"
#include "platform/ui/gdi/PngWriter.h"
#include "platform/ui/gdi/RasterOps.h"
#include "platform/ui/gdi/Region.h"
#include "platform/ui/gdi/Resampler.h"
#include "platform/ui/gdi/Surface.h"
#include "platform/ui/gdi/TextLayout.h"
