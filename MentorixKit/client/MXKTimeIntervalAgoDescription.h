#pragma once
// A short text for how long ago something happened ("Just now", "5 minutes
// ago"), and how soon such a text for a date changes, so a list can refresh
// its labels on a timer of that period. Immutable.

#include <string>

#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFObject.h"

class MXKTimeIntervalAgoDescription : public PFObject {
 public:
  // Seconds ago; must not be negative.
  explicit MXKTimeIntervalAgoDescription(double timeIntervalAgo);
  // The seconds from `date` until now; a date in the future counts as now.
  static std::shared_ptr<MXKTimeIntervalAgoDescription> initWithDate(const PFDate& date);

  double timeIntervalAgo() const { return timeIntervalAgo_; }
  // Computed on each read.
  std::string stringValue() const;

  // Seconds after which the text for `date` should be computed again:
  // 1 within the first minute, 60 within the first hour, 300 after that.
  static double updateIntervalForDate(const PFDate& date);
  static double updateIntervalForDateRelativeToDate(const PFDate& date, const PFDate& now);

  std::string description() const override { return stringValue(); }

 private:
  double timeIntervalAgo_;
};
