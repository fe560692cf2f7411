#pragma once
// Usage figures of the apps of a class session, for the end-of-class
// summary: the total time per app over all attended students, the most used
// app and each app's time relative to it. Equal activities (the same app
// over the same range, even of different students) count once. Runs in the
// app on the value the daemon sent; the figures are made on first read.

#include <memory>
#include <optional>

#include "MentorixKit/classsession/MXKActivity.h"
#include "MentorixKit/classsession/MXKClassSessionActivity.h"
#include "MentorixKit/core/values/MXKApplicationDescriptor.h"
#include "platform/foundation/PFObject.h"

class MXKAppUsageMetrics : public PFObject {
 public:
  MXKAppUsageMetrics() = default;
  // The activities of every attended pair's timeline (none for a pair
  // without one). A missing activity is a programming error.
  explicit MXKAppUsageMetrics(const std::shared_ptr<const MXKClassSessionActivity>& classSessionActivity);
  explicit MXKAppUsageMetrics(MXKActivitySet appActivities);

  const MXKActivitySet& appActivities() const { return appActivities_; }
  // Seconds per app; every activity counts with its length, so an activity
  // of zero length still lists its app with a tiny positive time.
  const MXKApplicationDescriptorMap<double>& usageTimeByAppDescriptor() const;
  MXKApplicationDescriptorSet allAppDescriptors() const;
  // 0 for an app without activity.
  double usageTimeForAppWithDescriptor(const MXKApplicationDescriptorRef& descriptor) const;
  // The app with the greatest total (the first met on a tie); none without
  // activities.
  MXKApplicationDescriptorRef mostUsedApp() const;
  // The app's time over the most used app's, from 0 to 1; 0 when nothing was
  // used at all.
  double usagePercentageForAppWithDescriptor(const MXKApplicationDescriptorRef& descriptor) const;

  MXKApplicationDescriptorMap<double> makeUsageTimeByAppDescriptor() const;

 private:
  MXKActivitySet appActivities_;
  mutable std::optional<MXKApplicationDescriptorMap<double>> usageTimeByAppDescriptor_;
  mutable std::optional<MXKApplicationDescriptorRef> mostUsedApp_;
};

// The system apps of the mobile platform the summary leaves out: its home
// screen, its setup assistant and its login window. Made once per process.
const MXKApplicationDescriptorSet& MXKClassSummaryIgnoredAppDescriptors();
