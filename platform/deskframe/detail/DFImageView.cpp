/*
 * Draws an image centred in its view, scaled by the chosen mode, in its own colours or as a tinted
 * mask.
 */
#include "platform/deskframe/DFImageView.h"

#include <algorithm>

#include "platform/deskframe/detail/DFDrawingContext.h"

void DFImageView::drawContent(DFDrawingContext& context) {
  if (!image_ || !image_->pixels() || image_->pixels()->width() == 0 || image_->pixels()->height() == 0) return;
  const PFImage& pixels = *image_->pixels();
  // The surface wraps the image's bytes without copying them, so it must be destroyed before the
  // pixels can go away.
  cairo_surface_t* source = cairo_image_surface_create_for_data(
      const_cast<unsigned char*>(pixels.pixels().data()), CAIRO_FORMAT_ARGB32, static_cast<int>(pixels.width()),
      static_cast<int>(pixels.height()), static_cast<int>(pixels.bytesPerRow()));
  const double width = static_cast<double>(pixels.width());
  const double height = static_cast<double>(pixels.height());
  double scaleX = frame().size.width / width;
  double scaleY = frame().size.height / height;
  if (scaling_ != Scaling::axesIndependently) {
    // One scale for both axes keeps the proportions: a 100 by 50 image in a 50 by 50 frame has
    // scales 0.5 and 1, takes 0.5, and is drawn 50 by 25 with 12.5 above and below.
    double scale = std::min(scaleX, scaleY);
    if (scaling_ == Scaling::proportionallyDown) scale = std::min(scale, 1.0);
    if (scaling_ == Scaling::none) scale = 1;
    scaleX = scaleY = scale;
  }
  cairo_t* cairo = context.cairo;
  cairo_save(cairo);
  cairo_translate(cairo, (frame().size.width - width * scaleX) / 2, (frame().size.height - height * scaleY) / 2);
  cairo_scale(cairo, scaleX, scaleY);
  // A template gives only its alpha; the colour is the tint, or black without one.
  if (image_->isTemplate()) {
    df_setSourceColor(cairo, tint_.value_or(DFColor::black()));
    cairo_mask_surface(cairo, source, 0, 0);
  } else {
    cairo_set_source_surface(cairo, source, 0, 0);
    cairo_paint(cairo);
  }
  cairo_restore(cairo);
  cairo_surface_destroy(source);
}
