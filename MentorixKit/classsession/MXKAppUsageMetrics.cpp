/*
 * Adds up how long each app was in use and ranks the apps against the longest used one. The
 * constructors only fill a set of activities; the first query sums their lengths per descriptor,
 * and every other figure is read from that table. Both the table and the most used app are cached
 * for the life of the object, which holds because the activities never change after construction.
 */
#include "MentorixKit/classsession/MXKAppUsageMetrics.h"

#include "MentorixKit/classsession/MXKAppActivity.h"
#include "MentorixKit/protocol/MXKPlatformBundleIdentifiers.h"
#include "platform/foundation/PFAssert.h"

namespace {
MXKActivitySet activitiesOfAttendedPairs(const MXKClassSessionActivity& activity) {
  MXKActivitySet activities;
  for (const auto& pair : activity.attendedPairIdentifiers())
    if (auto timeline = activity.appTimelineForPairIdentifier(pair))
      activities.insert(timeline->activities().begin(), timeline->activities().end());
  return activities;
}
}  // namespace

MXKAppUsageMetrics::MXKAppUsageMetrics(const std::shared_ptr<const MXKClassSessionActivity>& classSessionActivity) {
  PF_ASSERT(classSessionActivity != nullptr, "Invalid parameter not satisfying: %@", "classSessionActivity");
  appActivities_ = activitiesOfAttendedPairs(*classSessionActivity);
}

MXKAppUsageMetrics::MXKAppUsageMetrics(MXKActivitySet appActivities) : appActivities_(std::move(appActivities)) {}

MXKApplicationDescriptorMap<double> MXKAppUsageMetrics::makeUsageTimeByAppDescriptor() const {
  MXKApplicationDescriptorMap<double> totals;
  for (const auto& activity : appActivities_) {
    auto app = std::dynamic_pointer_cast<MXKAppActivity>(activity);
    // Activities of another kind in the set are passed over and add nothing to the totals.
    if (!app) continue;
    totals[app->appDescriptor()] += app->dateRange()->length();
  }
  return totals;
}

const MXKApplicationDescriptorMap<double>& MXKAppUsageMetrics::usageTimeByAppDescriptor() const {
  // The first read writes the cache although the method is const. Callers get a reference into it,
  // valid as long as this object.
  if (!usageTimeByAppDescriptor_) usageTimeByAppDescriptor_ = makeUsageTimeByAppDescriptor();
  return *usageTimeByAppDescriptor_;
}

MXKApplicationDescriptorSet MXKAppUsageMetrics::allAppDescriptors() const {
  MXKApplicationDescriptorSet descriptors;
  for (const auto& [descriptor, seconds] : usageTimeByAppDescriptor()) descriptors.insert(descriptor);
  return descriptors;
}

double MXKAppUsageMetrics::usageTimeForAppWithDescriptor(const MXKApplicationDescriptorRef& descriptor) const {
  const auto& totals = usageTimeByAppDescriptor();
  auto found = totals.find(descriptor);
  return found == totals.end() ? 0.0 : found->second;
}

MXKApplicationDescriptorRef MXKAppUsageMetrics::mostUsedApp() const {
  // The outer optional tells "not looked up yet" from "looked up, no app", so an empty result is
  // cached too.
  if (!mostUsedApp_) {
    MXKApplicationDescriptorRef best;
    double bestSeconds = 0;
    for (const auto& [descriptor, seconds] : usageTimeByAppDescriptor()) {
      // Testing for no best yet lets an app with a total of 0 win when it is the first; a later
      // equal total does not replace it.
      if (!best || seconds > bestSeconds) {
        best = descriptor;
        bestSeconds = seconds;
      }
    }
    mostUsedApp_ = best;
  }
  return *mostUsedApp_;
}

double MXKAppUsageMetrics::usagePercentageForAppWithDescriptor(const MXKApplicationDescriptorRef& descriptor) const {
  const auto most = mostUsedApp();
  if (!most) return 0.0;
  // The result is a fraction: with totals of 900 and 450 seconds the apps give 1.0 and 0.5. A
  // greatest total of 0 gives 0.0 instead of a division by zero.
  const double mostSeconds = usageTimeForAppWithDescriptor(most);
  return mostSeconds > 0 ? usageTimeForAppWithDescriptor(descriptor) / mostSeconds : 0.0;
}

const MXKApplicationDescriptorSet& MXKClassSummaryIgnoredAppDescriptors() {
  static const MXKApplicationDescriptorSet descriptors = [] {
    MXKApplicationDescriptorSet made;
    for (const char* identifier : {MXKApplicationHomeScreenBundleIdentifier, "com.vorel.setupassistant",
                                   MXKApplicationLoginScreenBundleIdentifier})
      made.insert(MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform(identifier, 1));
    return made;
  }();
  return descriptors;
}
