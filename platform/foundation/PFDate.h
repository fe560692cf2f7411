#pragma once
// A point in time: seconds since 2001-01-01 00:00:00 UTC (the reference date).

#include <compare>
#include <string>

class PFDate {
 public:
  // Seconds between 1970-01-01 and the reference date.
  static constexpr double kTimeIntervalSince1970 = 978307200.0;

  constexpr PFDate() = default;
  constexpr explicit PFDate(double timeIntervalSinceReferenceDate) : t_(timeIntervalSinceReferenceDate) {}

  // Wall-clock now. Code that schedules work uses the run loop's time source instead.
  static PFDate now();
  static constexpr PFDate dateWithTimeIntervalSince1970(double seconds) { return PFDate(seconds - kTimeIntervalSince1970); }
  static constexpr PFDate distantPast() { return PFDate(-63114076800.0); }
  static constexpr PFDate distantFuture() { return PFDate(63113904000.0); }

  constexpr double timeIntervalSinceReferenceDate() const { return t_; }
  constexpr double timeIntervalSince1970() const { return t_ + kTimeIntervalSince1970; }
  constexpr double timeIntervalSinceDate(PFDate other) const { return t_ - other.t_; }
  double timeIntervalSinceNow() const;
  constexpr PFDate dateByAddingTimeInterval(double seconds) const { return PFDate(t_ + seconds); }

  // "2001-01-01 00:00:00 +0000"
  std::string description() const;

  constexpr auto operator<=>(const PFDate&) const = default;

 private:
  double t_ = 0;
};
