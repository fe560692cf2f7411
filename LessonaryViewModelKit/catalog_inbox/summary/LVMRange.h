#pragma once
// One bar of a class-summary timeline: where it starts (seconds since
// 1 January 1970), how long it is (never negative) and its colour (required).
// Immutable. Equal when the locations and lengths each differ by at most the
// double epsilon and the colours are equal.

#include <memory>
#include <string>

#include "platform/foundation/PFObject.h"

class MXKColor;

class LVMRange : public PFObject {
 public:
  using ColorRef = std::shared_ptr<MXKColor>;

  // Location 0, length 0, the base colour.
  LVMRange();
  // A negative length or a missing colour is a programming error.
  LVMRange(double location, double length, ColorRef color);
  std::string className() const override { return "LVMRange"; }

  static ColorRef defaultBaseRangeColor();
  static ColorRef defaultRangeColor();
  static std::shared_ptr<LVMRange> baseRangeWithLocationLength(double location, double length);
  static std::shared_ptr<LVMRange> rangeWithLocationLength(double location, double length);
  static std::shared_ptr<LVMRange> rangeWithLocationLengthColor(double location, double length, ColorRef color);

  double location() const { return location_; }
  double length() const { return length_; }
  const ColorRef& color() const { return color_; }

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  double location_;
  double length_;
  ColorRef color_;
};

using LVMRangeRef = std::shared_ptr<LVMRange>;
