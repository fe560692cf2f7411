#pragma once
// The cairo context views draw with; only the toolkit's .cpp files see it.

#include <cairo.h>

#include "platform/deskframe/DFGraphics.h"

struct DFDrawingContext {
  cairo_t* cairo = nullptr;
};

inline void df_setSourceColor(cairo_t* cairo, const DFColor& color) {
  cairo_set_source_rgba(cairo, color.red, color.green, color.blue, color.alpha);
}

// A rectangle with rounded corners as the current path.
void df_roundedRectanglePath(cairo_t* cairo, double x, double y, double width, double height, double radius);
