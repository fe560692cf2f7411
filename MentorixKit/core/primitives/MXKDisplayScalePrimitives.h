#pragma once
// The main display's scale factor.

class MXKDisplayScalePrimitives {
 public:
  virtual ~MXKDisplayScalePrimitives() = default;
  virtual long mainDisplayScale() = 0;
};
