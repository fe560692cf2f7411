#pragma once
// A colour handed out by the colour primitives.

#include "platform/foundation/PFColor.h"

class MXKColor {
 public:
  virtual ~MXKColor() = default;
  virtual PFColorRef CGColor() const = 0;
};
