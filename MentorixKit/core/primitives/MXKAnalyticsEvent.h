#pragma once
// What the analytics primitives send: an event's name and its payload of
// string keys to strings and numbers.

#include <string>

#include "platform/foundation/PFValue.h"

class MXKAnalyticsEvent {
 public:
  virtual ~MXKAnalyticsEvent() = default;
  virtual std::string eventName() const = 0;
  virtual PFValue::Dictionary dictionaryValue() const = 0;
};
