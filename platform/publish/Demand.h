#pragma once
// How many more values a subscriber is ready to receive: none, a count, or
// unlimited. Arithmetic saturates: unlimited absorbs everything, a sum that
// would overflow a signed 64-bit count becomes unlimited, and a difference
// never goes below none.

#include <compare>
#include <cstdint>
#include <limits>
#include <optional>

#include "platform/foundation/PFAssert.h"

namespace pub {

class Demand {
 public:
  static constexpr Demand none() { return Demand(0); }
  static constexpr Demand unlimited() { return Demand(kUnlimited); }
  // A negative count is a programming error.
  static Demand max(std::int64_t count) {
    PF_ASSERT(count >= 0, "Demand must not be negative (%lld)", static_cast<long long>(count));
    return Demand(count);
  }

  constexpr bool isUnlimited() const { return value_ == kUnlimited; }
  // The count of a limited demand; empty for unlimited.
  constexpr std::optional<std::int64_t> count() const {
    return isUnlimited() ? std::nullopt : std::optional<std::int64_t>(value_);
  }
  // Unlimited, or a count of at least one.
  constexpr bool isPositive() const { return value_ > 0; }

  constexpr Demand operator+(Demand other) const {
    if (isUnlimited() || other.isUnlimited()) return unlimited();
    if (value_ > kUnlimited - other.value_) return unlimited();  // overflow saturates
    return Demand(value_ + other.value_);
  }
  constexpr Demand operator-(Demand other) const {
    if (isUnlimited()) return unlimited();
    if (other.isUnlimited() || other.value_ >= value_) return none();
    return Demand(value_ - other.value_);
  }
  Demand operator+(std::int64_t n) const { return *this + max(n); }
  Demand operator-(std::int64_t n) const { return *this - max(n); }
  Demand& operator+=(Demand other) { return *this = *this + other; }
  Demand& operator-=(Demand other) { return *this = *this - other; }
  Demand& operator+=(std::int64_t n) { return *this = *this + n; }
  Demand& operator-=(std::int64_t n) { return *this = *this - n; }

  // Unlimited compares greater than every count.
  constexpr bool operator==(const Demand&) const = default;
  constexpr auto operator<=>(const Demand&) const = default;
  constexpr bool operator==(std::int64_t n) const { return !isUnlimited() && value_ == n; }
  constexpr std::strong_ordering operator<=>(std::int64_t n) const {
    return isUnlimited() ? std::strong_ordering::greater : value_ <=> n;
  }

 private:
  static constexpr std::int64_t kUnlimited = std::numeric_limits<std::int64_t>::max();
  constexpr explicit Demand(std::int64_t value) : value_(value) {}
  std::int64_t value_;
};

}  // namespace pub
