/*
 * Holds pixels with a scale and a template flag, and makes changed images as new objects.
 * Resizing, fitting and enlarging all go through redrawn, which paints the pixels into a fresh
 * context and wraps the result. Sizes are in points throughout, so the scale enters only where
 * pixels are counted or a context is made.
 */
#include "MentorixKit/core/drawing/MXKRasterImage.h"

#include "MentorixKit/core/drawing/MXKRasterCanvas.h"
#include "MentorixKit/core/drawing/MXKRasterGraphicsContextPrimitives.h"
#include "MentorixKit/core/graphics/MXKCGImageUtilities.h"
#include "MentorixKit/core/graphics/MXKRectUtilities.h"
#include "platform/foundation/PFFormat.h"

// A scale that is not above 0 becomes 1, so size() can divide by it.
MXKRasterImage::MXKRasterImage(PFImageRef pixels, double scale, bool templateImage)
    : pixels_(std::move(pixels)), scale_(scale > 0 ? scale : 1.0), template_(templateImage) {}

PFSize MXKRasterImage::size() {
  if (!pixels_) return {};
  return {double(pixels_->width()) / scale_, double(pixels_->height()) / scale_};
}

// When no context can be made, for an empty canvas for instance, the result is this very image at
// its old size. Otherwise the scale and template flag carry over.
MXKRasterImage::ImageRef MXKRasterImage::redrawn(PFSize canvas, PFRect frame) {
  auto context = MXKMakeRasterGraphicsContext(canvas, scale_, false);
  if (!context) return sharedAs<MXKRasterImage>();
  context->setInterpolationQuality(PFInterpolationQuality::High);
  context->drawImageInRect(pixels_, frame);
  return std::make_shared<MXKRasterImage>(context->makeImage(), scale_, template_);
}

MXKRasterImage::ImageRef MXKRasterImage::imageByResizingToSize(PFSize size) {
  return redrawn(size, {{0, 0}, size});
}

// A 20 point wide image on a 32 point canvas starts at x = 6; a 40 point one starts at -4 and
// loses 4 points on each side.
MXKRasterImage::ImageRef MXKRasterImage::imageByEnlargingCanvasToSize(PFSize canvas) {
  PFSize own = size();
  return redrawn(canvas, {{(canvas.width - own.width) / 2, (canvas.height - own.height) / 2}, own});
}

MXKRasterImage::ImageRef MXKRasterImage::imageByAspectFittingToBox(PFSize box) {
  PFRect fit = MXKRectUtilities::aspectFitFrameForViewOfSizeInFrame(size(), {{0, 0}, box});
  return imageByResizingToSize(fit.size);
}

MXKRasterImage::ImageRef MXKRasterImage::imageWithRenderingModeTemplate() {
  return std::make_shared<MXKRasterImage>(pixels_, scale_, true);
}

MXKRasterImage::ImageRef MXKRasterImage::imageWithRenderingModeOriginal() {
  return std::make_shared<MXKRasterImage>(pixels_, scale_, false);
}

// Both sides must exceed the box: 100 by 20 is not larger than 50 by 50.
bool MXKRasterImage::isLargerThanSize(PFSize box) {
  PFSize own = size();
  return own.width > box.width && own.height > box.height;
}

void MXKRasterImage::drawInRect(PFRect rect) {
  if (auto context = MXKRasterCurrentContext()) context->drawImageInRect(pixels_, rect);
}

PFData MXKRasterImage::PNGRepresentation() {
  if (!pixels_) return {};
  return MXKCGImageUtilities::PNGRepresentationForCGImage(pixels_).value_or(PFData());
}

std::string MXKRasterImage::description() const {
  if (!pixels_) return "<MXKRasterImage empty>";
  return PFFormat("<MXKRasterImage %lu x %lu px, scale %g>", (unsigned long)pixels_->width(),
                  (unsigned long)pixels_->height(), scale_);
}
