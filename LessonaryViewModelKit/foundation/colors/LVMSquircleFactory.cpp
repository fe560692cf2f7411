/*
 * Redraws an image through a rounded clip in a fresh context and returns the result. The icon
 * variant only works out a radius and delegates. Failures give null, and a context once begun is
 * ended on each path out.
 */
#include "LessonaryViewModelKit/foundation/colors/LVMSquircleFactory.h"

#include <cmath>

#include "MentorixKit/core/primitives/MXKGraphicsContextPrimitives.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKUIPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFGraphicsContext.h"

std::shared_ptr<MXKImage> LVMSquircleFactory::appIconSquircleForImage(const std::shared_ptr<MXKImage>& image) {
  if (!image) return nullptr;
  // An icon 60 wide gets a radius of 0.233 * 60 = 13.98.
  return squircleWithCornerRadiusForImage(0.233 * image->size().width, image);
}

std::shared_ptr<MXKImage> LVMSquircleFactory::squircleWithCornerRadiusForImage(
    double cornerRadius, const std::shared_ptr<MXKImage>& image) {
  PFImageRef bitmap = image ? image->CGImage() : nullptr;
  if (!bitmap || bitmap->width() == 0 || bitmap->height() == 0) return nullptr;
  const PFSize measured = image->size();
  // The canvas takes whole units, so 60.5 becomes 60, while the image is still drawn at its
  // measured size.
  const double w = std::trunc(measured.width), h = std::trunc(measured.height);
  // Written as a negation so that NaN is rejected too.
  if (!(w >= 1 && h >= 1)) return nullptr;
  // One pixel of the bitmap a unit, as the bitmap's own context would be.
  const double scale = measured.width > 0 ? double(bitmap->width()) / measured.width : 1.0;
  auto primitives = MXK::P()->UI()->graphicsContext();
  primitives->beginContextWithSizeOpaqueScale({w, h}, false, scale);
  auto context = primitives->currentContext();
  if (!context) {
    primitives->endContext();
    return nullptr;
  }
  context->setInterpolationQuality(PFInterpolationQuality::High);
  const PFRect frame{{0, 0}, measured};
  // The clip must come before the drawing, as it affects only what is drawn later.
  context->clipToContinuousCornerRect(frame, cornerRadius);
  context->drawImageInRect(bitmap, frame);
  auto clipped = primitives->imageFromCurrentContext();
  primitives->endContext();
  return clipped;
}
