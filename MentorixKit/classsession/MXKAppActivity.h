#pragma once
// An app open on a student's device over a stretch of time, as the class
// summary shows it. Immutable; secure-coded with the keys of its base and
// "appDescriptor". Equal when the other is an app activity with an equal
// descriptor and date range.
//
// The activities of one student come from the pair's merged event log
// (appActivitiesWithEventLogPlatform): each open-apps event opens the apps it
// names that were not open and closes those it no longer names; a
// disconnection event, and the log's end, close them all.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "MentorixKit/classsession/MXKActivity.h"
#include "MentorixKit/core/values/MXKApplicationDescriptor.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "platform/lessonarykit/values/LSKEventLog.h"

class MXKAppActivity : public MXKActivity {
 public:
  // A missing descriptor or range is a programming error.
  MXKAppActivity(MXKApplicationDescriptorRef appDescriptor, MXKDateRangeRef dateRange);
  // An activity of the descriptor "com.vorel.invalid" on platform 0.
  explicit MXKAppActivity(MXKDateRangeRef dateRange);
  explicit MXKAppActivity(PFCoder& coder);

  const MXKApplicationDescriptorRef& appDescriptor() const { return appDescriptor_; }
  MXKActivityRef activityWithDateRange(MXKDateRangeRef dateRange) const override;

  // The app activities of a merged log (nothing gives none); `platform` is
  // that of every descriptor made.
  static MXKActivitySet appActivitiesWithEventLogPlatform(const std::shared_ptr<LSKEventLog>& eventLog,
                                                          std::uint64_t platform);
  // The apps an open-apps event names: its bundle identifiers, or on the
  // desktop platform (2) only its frontmost app when it names one.
  static std::set<std::string> bundleIdentifiersForEvent(const LSKLogEvent& event);

  // Demonstration data: `count` activities of random built-in apps on the
  // mobile platform over random parts of `dateRange`.
  static MXKActivitySet fakeAppActivitiesForStudentDevicePairIdentifierInDateRangeCount(
      const MXKStudentDevicePairIdentifierRef& pairIdentifier, const MXKDateRangeRef& dateRange, std::size_t count);
  // The platform's own apps (and the books app when the sample data shows
  // books), made once per process.
  static const std::vector<std::string>& fakeBundleIdentifiers();
  static std::string randomBundleIdentifier();

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  MXKApplicationDescriptorRef appDescriptor_;
};
