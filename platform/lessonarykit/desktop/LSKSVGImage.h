#pragma once
// SVG drawings as pixels: librsvg draws the document into a square of the
// asked side, keeping its proportions, centred, on a transparent ground
// (premultiplied B, G, R, A, as the toolkit's and the raster primitives'
// pictures are). librsvg and cairo are loaded at the first drawing, not at
// a program's start. Any thread.

#include <string>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFImage.h"

// Nothing for bytes that are no SVG document librsvg can draw, a side of
// less than one pixel or above 4096, or librsvg missing.
PFImageRef LSKImageWithSVGData(const PFData& data, int side);
// The same for the file at `path` (of at most LSKIconTheme::kMaximumIconFileBytes).
PFImageRef LSKImageWithSVGFile(const std::string& path, int side);
