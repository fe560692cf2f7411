/*
 * Keeps a T or an error reference in one variant, and the active index alone decides success.
 * Callers test ok() before value(), the arrow or the star, since these assert on a failure.
 * error() may be asked in either state.
 */
#pragma once
// The outcome of a call that can fail: a value or an error.

#include <utility>
#include <variant>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFError.h"

template <class T>
class [[nodiscard]] PFResult {
 public:
  PFResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  PFResult(PFErrorRef error) : v_(std::in_place_index<1>, std::move(error)) {
    // A null error is refused because error() answers null to mean success.
    PF_ASSERT(std::get<1>(v_) != nullptr, "Invalid parameter not satisfying: %@", "error != nil");
  }

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const T& value() const& {
    PF_ASSERT(ok(), "PFResult::value called on a failure: %@", error());
    return std::get<0>(v_);
  }
  T& value() & {
    PF_ASSERT(ok(), "PFResult::value called on a failure: %@", error());
    return std::get<0>(v_);
  }
  // Called on a temporary, this moves the value out; store the result by value, as the reference
  // dies with the temporary.
  T&& value() && {
    PF_ASSERT(ok(), "PFResult::value called on a failure: %@", error());
    return std::get<0>(std::move(v_));
  }
  const T* operator->() const { return &value(); }
  const T& operator*() const& { return value(); }
  PFErrorRef error() const { return ok() ? nullptr : std::get<1>(v_); }

 private:
  std::variant<T, PFErrorRef> v_;
};

// For calls that produce no value.
struct PFVoid {
  bool operator==(const PFVoid&) const = default;
};
using PFStatus = PFResult<PFVoid>;
inline PFStatus PFSuccess() { return PFStatus(PFVoid{}); }
