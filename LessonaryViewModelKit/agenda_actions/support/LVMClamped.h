#pragma once
// A value kept inside a closed range: whatever is written is moved to the
// nearer bound when it lies outside. For the app's own properties; nothing
// in the library needs it. A range that is empty or a single point is a
// programming error.

#include <algorithm>
#include <concepts>
#include <functional>
#include <string>

#include "platform/foundation/PFAssert.h"

template <std::totally_ordered Value>
class LVMClamped {
 public:
  LVMClamped(Value wrappedValue, Value min, Value max)
      : minValue_(std::move(min)), maxValue_(std::move(max)), currentValue_(checkedClamp(std::move(wrappedValue))) {}

  const Value& wrappedValue() const { return currentValue_; }
  void setWrappedValue(Value value) { currentValue_ = clamp(std::move(value)); }
  // An in-place change (such as +=): made on a copy, clamped when written back.
  void modifyWrappedValue(const std::function<void(Value&)>& change) {
    Value copy = currentValue_;
    change(copy);
    setWrappedValue(std::move(copy));
  }
  const Value& minValue() const { return minValue_; }
  const Value& maxValue() const { return maxValue_; }

 private:
  Value checkedClamp(Value value) const {
    if (!(minValue_ < maxValue_)) PFFatal(std::string());
    return clamp(std::move(value));
  }
  Value clamp(Value value) const { return std::min(std::max(minValue_, std::move(value)), maxValue_); }

  Value minValue_;
  Value maxValue_;
  Value currentValue_;
};
