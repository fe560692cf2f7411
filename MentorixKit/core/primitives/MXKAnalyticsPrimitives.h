#pragma once
// Usage statistics: the view-model library hands event objects to it.

#include <memory>

class PFObject;

class MXKAnalyticsPrimitives {
 public:
  virtual ~MXKAnalyticsPrimitives() = default;
  virtual void sendEvent(const std::shared_ptr<PFObject>& event) = 0;
};
