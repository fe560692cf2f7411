#pragma once
// The drawing surfaces of the raster primitives (cairo, with pango for
// text): a context of a size at a scale, and the size text takes.

#include <memory>
#include <string>

#include "platform/foundation/PFGraphicsContext.h"

// A transparent (or, when opaque, white) context of `size` points at `scale`
// pixels a point; nothing when the size is empty, not finite or above 16384
// pixels a side.
std::shared_ptr<PFGraphicsContext> MXKMakeRasterGraphicsContext(PFSize size, double scale, bool opaque);
// The rectangle the text takes when laid out at most `size.width` wide (0
// means unbounded), origin (0, 0).
PFRect MXKRasterBoundingRectForText(const std::string& text, PFSize size, const PFTextStyle& style);
