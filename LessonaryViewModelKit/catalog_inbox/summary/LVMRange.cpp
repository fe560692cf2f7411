/*
 * Creates, compares and describes the coloured bars of a timeline, with factories that fill in the
 * base or the default colour.
 */
#include "LessonaryViewModelKit/catalog_inbox/summary/LVMRange.h"

#include <cmath>
#include <functional>

#include "LessonaryViewModelKit/foundation/colors/LVMColors.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"

namespace {
// Between 1 and 2 this is one step between neighbouring doubles. Near 1.7e9, the size of a
// present-day location, neighbours are about 2.4e-7 apart, so only identical locations match
// there.
constexpr double kRangeEqualityTolerance = 2.220446049250313e-16;
}

LVMRange::LVMRange() : LVMRange(0, 0, defaultBaseRangeColor()) {}

LVMRange::LVMRange(double location, double length, ColorRef color)
    : location_(location), length_(length), color_(std::move(color)) {
  // Zero passes, as the default range needs; NaN fails, since it compares false with everything.
  PF_ASSERT(length_ >= 0, "Negative length: %@", PFFormat("%g", length_));
  PF_ASSERT(color_ != nullptr, "Invalid parameter not satisfying: %@", "color");
}

LVMRange::ColorRef LVMRange::defaultBaseRangeColor() { return LVMColors::defaultBaseRangeColor(); }
LVMRange::ColorRef LVMRange::defaultRangeColor() { return LVMColors::systemBlueColor(); }

std::shared_ptr<LVMRange> LVMRange::baseRangeWithLocationLength(double location, double length) {
  return std::make_shared<LVMRange>(location, length, defaultBaseRangeColor());
}
std::shared_ptr<LVMRange> LVMRange::rangeWithLocationLength(double location, double length) {
  return std::make_shared<LVMRange>(location, length, defaultRangeColor());
}
std::shared_ptr<LVMRange> LVMRange::rangeWithLocationLengthColor(double location, double length, ColorRef color) {
  return std::make_shared<LVMRange>(location, length, std::move(color));
}

bool LVMRange::isEqual(const PFObject& other) const {
  auto range = dynamic_cast<const LVMRange*>(&other);
  // An object of another type casts to null and is unequal.
  return range && std::fabs(range->location_ - location_) <= kRangeEqualityTolerance &&
         std::fabs(range->length_ - length_) <= kRangeEqualityTolerance && LVMColorsAreEqual(range->color_, color_);
}

std::size_t LVMRange::hash() const {
  // Ranges a rounding error apart are equal, and colours that are equal may
  // be distinct objects, so no finer hash keeps equal ranges hashing alike.
  return std::hash<bool>{}(color_ != nullptr);
}

std::string LVMRange::description() const {
  // Seventeen significant digits are enough to read the same double back. The colour is printed as
  // an address, so equal colours may print differently.
  return PFFormat("<%@: %p { location = %@, length = %@, color = %@ }>", className(), static_cast<const void*>(this),
                  PFFormat("%.17g", location_), PFFormat("%.17g", length_), PFFormat("%p", static_cast<const void*>(color_.get())));
}
