#pragma once
// What the cairo drawing library (libMentorixKitCairo.so, next to
// MentorixKit) gives the raster primitives. cairo and pango bring some
// twenty-five libraries with them; a program that never draws (the tool,
// the daemon) does not load them at start (MXKRasterCanvas.cpp loads this
// library on the first drawing).

#include <memory>
#include <string>

#include "platform/foundation/PFGraphicsContext.h"

struct MXKCairoCanvasFunctions {
  std::shared_ptr<PFGraphicsContext> (*makeGraphicsContext)(PFSize size, double scale, bool opaque);
  PFRect (*boundingRectForText)(const std::string& text, PFSize size, const PFTextStyle& style);
};

// The file name of the library, and the one function it exports.
inline constexpr const char* kMXKCairoCanvasLibraryName = "libMentorixKitCairo.so";
inline constexpr const char* kMXKCairoCanvasFunctionsSymbol = "mxk_cairoCanvasFunctions";
extern "C" const MXKCairoCanvasFunctions* mxk_cairoCanvasFunctions();
