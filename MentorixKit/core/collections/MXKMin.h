#pragma once
// A running minimum over values compared with operator<.

#include <optional>

template <class T>
class MXKMin {
 public:
  // A missing candidate is ignored; on a tie the old value stays.
  void updateWithCandidate(const std::optional<T>& candidate) {
    if (!candidate) return;
    if (!value_ || *candidate < *value_) value_ = candidate;
  }
  const std::optional<T>& value() const { return value_; }
  void setValue(std::optional<T> value) { value_ = std::move(value); }

 private:
  std::optional<T> value_;
};
