#pragma once
// Content that wants to know the size of the external display it is moved
// to, before it first shows there.

#include "platform/foundation/PFGeometry.h"

class MXKSecondaryContentViewController {
 public:
  virtual ~MXKSecondaryContentViewController() = default;
  virtual void viewDidMoveToExternalDisplayWithSize(PFSize size) = 0;
};
