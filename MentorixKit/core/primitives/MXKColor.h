#pragma once
// A colour handed out by the colour primitives.

#include <memory>

class PFColor;

class MXKColor {
 public:
  virtual ~MXKColor() = default;
  // The platform colour behind it, if the primitives have one.
  virtual std::shared_ptr<PFColor> CGColor() = 0;
};
