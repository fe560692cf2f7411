#pragma once
// A source of "now", so that date-dependent code can be driven by tests.

#include "platform/foundation/PFDate.h"

class MXKDateProviding {
 public:
  virtual ~MXKDateProviding() = default;
  virtual PFDate now() = 0;
};

// Answers a new current date on every read.
class MXKCurrentDateProvider : public MXKDateProviding {
 public:
  PFDate now() override { return PFDate::now(); }
};
