/*
 * Holds the base for activities: a date range that is checked on construction and decoding, and
 * two static methods that snap the edge of a set of activities to a target date. Both find the
 * extreme start or end in a first pass, then build a new set in a second, asking
 * activityWithDateRange for each replacement so that the subclass keeps its own fields. The input
 * set and its activities are left untouched.
 */
#include "MentorixKit/classsession/MXKActivity.h"

#include <cmath>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"

PF_REGISTER_ABSTRACT_CLASS(MXKActivity, PFObject);

MXKActivity::MXKActivity(MXKDateRangeRef dateRange) : dateRange_(std::move(dateRange)) {
  PF_ASSERT(dateRange_ != nullptr, "Invalid parameter not satisfying: %@", "dateRange");
}

// An error already on the coder is kept, not replaced. After a failed decode dateRange_ stays
// null, which is why hash and description test for it.
MXKActivity::MXKActivity(PFCoder& coder) : dateRange_(coder.decodeObjectOfClass<MXKDateRange>("dateRange")) {
  if (!dateRange_ && !coder.error())
    coder.failWithError(PFError::errorWithDomain(PFCocoaErrorDomain, PFCoderValueNotFoundError,
                                                 {{PFLocalizedDescriptionKey, "An activity lacks its date range."}}));
}

void MXKActivity::encodeWithCoder(PFCoder& coder) const { coder.encodeObject(dateRange_, "dateRange"); }

MXKActivitySet MXKActivity::activitiesByRollingBackStartDatesOfActivitiesIfWithinIntervalOfDate(
    const MXKActivitySet& activities, double interval, PFDate targetDate) {
  PF_ASSERT(interval >= 0, "Negative tolerance: %@", interval);
  if (activities.empty()) return {};
  std::optional<PFDate> earliest;
  for (const auto& activity : activities)
    if (!earliest || activity->dateRange()->startDate() < *earliest) earliest = activity->dateRange()->startDate();
  const double distance = earliest->timeIntervalSinceDate(targetDate);
  // With a target of 10:00:00 and an interval of 5, an earliest start of 10:00:04 gives 4 and
  // rolls back; 10:00:06, 10:00:00 or anything earlier returns the set unchanged.
  if (!(distance > 0 && distance <= interval)) return activities;
  MXKActivitySet rolled;
  for (const auto& activity : activities) {
    const auto& range = activity->dateRange();
    // Exact comparison: an activity starting even slightly after the earliest keeps its own start.
    if (range->startDate() == *earliest)
      rolled.insert(activity->activityWithDateRange(std::make_shared<MXKDateRange>(targetDate, range->endDate())));
    else
      rolled.insert(activity);
  }
  return rolled;
}

MXKActivitySet MXKActivity::activitiesByRollingForwardEndDatesOfActivitiesIfWithinIntervalOfDate(
    const MXKActivitySet& activities, double interval, PFDate targetDate) {
  PF_ASSERT(interval >= 0, "Negative tolerance: %@", interval);
  if (activities.empty()) return {};
  std::optional<PFDate> latest;
  for (const auto& activity : activities)
    if (!latest || activity->dateRange()->endDate() > *latest) latest = activity->dateRange()->endDate();
  // Operands are swapped compared with rolling back, so a positive distance means the target lies
  // after the latest end.
  const double distance = targetDate.timeIntervalSinceDate(*latest);
  if (!(distance > 0 && distance <= interval)) return activities;
  MXKActivitySet rolled;
  for (const auto& activity : activities) {
    const auto& range = activity->dateRange();
    if (range->endDate() == *latest)
      rolled.insert(activity->activityWithDateRange(std::make_shared<MXKDateRange>(range->startDate(), targetDate)));
    else
      rolled.insert(activity);
  }
  return rolled;
}

bool MXKActivity::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  const auto* activity = dynamic_cast<const MXKActivity*>(&other);
  // Comparing class names keeps activities of different subclasses unequal even when their ranges
  // match.
  return activity && activity->className() == className() && PFObjectsEqual(activity->dateRange_, dateRange_);
}

std::size_t MXKActivity::hash() const { return dateRange_ ? dateRange_->hash() : 0; }

std::string MXKActivity::description() const {
  return PFFormat("<%@: %p { dateRange = %@ }>", className(), static_cast<const void*>(this),
                  dateRange_ ? dateRange_->description() : std::string("(null)"));
}
