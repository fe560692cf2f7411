/*
 * Keeps one colour in two forms fixed at construction: an array of components for arithmetic and
 * comparison, and a platform colour that is handed out without being rebuilt.
 */
#pragma once
// A colour of the raster primitives: red, green, blue and alpha (0 to 1) in
// sRGB. Equal when the components are.

#include <array>
#include <memory>

#include "MentorixKit/core/primitives/MXKColor.h"
#include "platform/foundation/PFColor.h"
#include "platform/foundation/PFObject.h"

class MXKRasterColor : public PFObject, public MXKColor {
 public:
  MXKRasterColor(double red, double green, double blue, double alpha);
  // Only the bytes are scaled; alpha is already a fraction. Byte 51 becomes 0.2, and 300 ends as 1
  // through the constructor's clamp.
  static std::shared_ptr<MXKRasterColor> withBytes(int red, int green, int blue, double alpha) {
    return std::make_shared<MXKRasterColor>(red / 255.0, green / 255.0, blue / 255.0, alpha);
  }

  double red() const { return rgba_[0]; }
  double green() const { return rgba_[1]; }
  double blue() const { return rgba_[2]; }
  double alpha() const { return rgba_[3]; }
  std::shared_ptr<PFColor> CGColor() override { return color_; }

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  // Must stay declared before color_, which is built from these clamped values during
  // initialization.
  std::array<double, 4> rgba_;
  std::shared_ptr<PFColor> color_;
};
