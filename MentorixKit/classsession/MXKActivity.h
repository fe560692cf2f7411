#pragma once
// Something a student did over a stretch of time in a class session, on the
// teacher's clock. Abstract: the summary's activities are app activities
// (MXKAppActivity). Immutable; secure-coded with the key "dateRange".

#include <memory>
#include <unordered_set>

#include "MentorixKit/core/values/MXKDateRange.h"
#include "MentorixKit/protocol/MXKObjectKeyedDictionary.h"
#include "platform/foundation/PFObject.h"

class MXKActivity;
using MXKActivityRef = std::shared_ptr<MXKActivity>;
// Equal activities are held once.
using MXKActivitySet = std::unordered_set<MXKActivityRef, MXKObjectKeyHash, MXKObjectKeyEqual>;

class MXKActivity : public PFObject {
 public:
  explicit MXKActivity(PFCoder& coder);

  const MXKDateRangeRef& dateRange() const { return dateRange_; }
  // A copy of this activity, of its own class and with all its fields, over
  // `dateRange`.
  virtual MXKActivityRef activityWithDateRange(MXKDateRangeRef dateRange) const = 0;

  // When the earliest start lies after `targetDate` by at most `interval`
  // seconds, every activity starting then starts at `targetDate` instead.
  static MXKActivitySet activitiesByRollingBackStartDatesOfActivitiesIfWithinIntervalOfDate(
      const MXKActivitySet& activities, double interval, PFDate targetDate);
  // The mirror image: when the latest end lies before `targetDate` by at
  // most `interval` seconds, every activity ending then ends at `targetDate`.
  static MXKActivitySet activitiesByRollingForwardEndDatesOfActivitiesIfWithinIntervalOfDate(
      const MXKActivitySet& activities, double interval, PFDate targetDate);

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 protected:
  // A missing range is a programming error.
  explicit MXKActivity(MXKDateRangeRef dateRange);

 private:
  MXKDateRangeRef dateRange_;
};
