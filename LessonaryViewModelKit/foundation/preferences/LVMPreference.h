#pragma once
// One typed piece of user state. The base keeps its value in memory (it
// starts empty); the preferences of LVMPreferences are subclasses that read
// and write the user-defaults store instead, each read and write at once.

#include <optional>
#include <utility>

template <class Value>
class LVMPreference {
 public:
  LVMPreference() = default;
  virtual ~LVMPreference() = default;
  LVMPreference(const LVMPreference&) = delete;
  LVMPreference& operator=(const LVMPreference&) = delete;

  virtual std::optional<Value> value() const { return value_; }
  // Empty removes the value.
  virtual void setValue(std::optional<Value> value) { value_ = std::move(value); }

 private:
  std::optional<Value> value_;
};
