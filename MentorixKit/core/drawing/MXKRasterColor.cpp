/*
 * Clamps the components once on construction, so equality, hash and description work on values
 * already in range: a red of 1.2 is stored as 1 and equals a colour made with 1.
 */
#include "MentorixKit/core/drawing/MXKRasterColor.h"

#include <algorithm>
#include <functional>

#include "platform/foundation/PFFormat.h"

MXKRasterColor::MXKRasterColor(double red, double green, double blue, double alpha)
    : rgba_{std::clamp(red, 0.0, 1.0), std::clamp(green, 0.0, 1.0), std::clamp(blue, 0.0, 1.0),
            std::clamp(alpha, 0.0, 1.0)},
      color_(std::make_shared<PFColor>(std::string("kPFColorSpaceSRGB"),
                                       std::vector<double>(rgba_.begin(), rgba_.end()))) {}

bool MXKRasterColor::isEqual(const PFObject& other) const {
  const auto* color = dynamic_cast<const MXKRasterColor*>(&other);
  return color && color->rgba_ == rgba_;
}

std::size_t MXKRasterColor::hash() const {
  std::size_t h = 0;
  // Multiplying by 31 at each step makes the position count, so swapping red and blue normally
  // changes the hash.
  for (double c : rgba_) h = h * 31 + std::hash<double>()(c);
  return h;
}

std::string MXKRasterColor::description() const {
  return PFFormat("sRGB %.3f %.3f %.3f %.3f", rgba_[0], rgba_[1], rgba_[2], rgba_[3]);
}
