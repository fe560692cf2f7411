#pragma once
// Images clipped to a rectangle with continuous-curvature corners (a
// squircle), such as application icons. Draws into a context of its own.

#include <memory>

class MXKImage;

class LVMSquircleFactory {
 public:
  LVMSquircleFactory() = delete;
  // Corner radius 0.233 times the image's width.
  static std::shared_ptr<MXKImage> appIconSquircleForImage(const std::shared_ptr<MXKImage>& image);
  // Nothing for an image without pixels or a context that cannot be made.
  static std::shared_ptr<MXKImage> squircleWithCornerRadiusForImage(double cornerRadius,
                                                                    const std::shared_ptr<MXKImage>& image);
};
