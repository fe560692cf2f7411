#pragma once
// What happened in one class session, for the end-of-class summary: the
// course, the session's date range, the student device pairs that took part
// and one timeline per attended pair that has data. Crosses from the daemon
// to the app; secure-coded with the keys "course", "dateRange",
// "attendedPairIdentifiers" and "appTimelines", and equal by those four.

#include <memory>
#include <unordered_set>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/classsession/MXKTimeline.h"
#include "MentorixKit/core/values/MXKDateRange.h"
#include "MentorixKit/protocol/MXKObjectKeyedDictionary.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "platform/foundation/PFObject.h"

using MXKTimelineSet = std::unordered_set<MXKTimelineRef, MXKObjectKeyHash, MXKObjectKeyEqual>;

class MXKClassSessionActivity : public PFObject {
 public:
  // A missing course or range is a programming error. The course is copied.
  MXKClassSessionActivity(const std::shared_ptr<MXKCourse>& course, MXKDateRangeRef dateRange,
                          MXKStudentDevicePairIdentifierSet attendedPairIdentifiers, MXKTimelineSet appTimelines);
  explicit MXKClassSessionActivity(PFCoder& coder);

  const std::shared_ptr<MXKCourse>& course() const { return course_; }
  const MXKDateRangeRef& dateRange() const { return dateRange_; }
  const MXKStudentDevicePairIdentifierSet& attendedPairIdentifiers() const { return attendedPairIdentifiers_; }
  const MXKTimelineSet& appTimelines() const { return appTimelines_; }
  // The pair's timeline; none when it has none.
  MXKTimelineRef appTimelineForPairIdentifier(const MXKStudentDevicePairIdentifierRef& pairIdentifier) const;

  // Demonstration data over an hour from 2017-04-02 01:17:34 UTC, the pairs
  // attending: three random app activities per pair, or one web-browser
  // activity of zero length 300 s after the start.
  static std::shared_ptr<MXKClassSessionActivity> fakeActivityWithCoursePairIdentifiers(
      const std::shared_ptr<MXKCourse>& course, const std::vector<MXKStudentDevicePairIdentifierRef>& pairIdentifiers);
  static std::shared_ptr<MXKClassSessionActivity> fakeActivityWithZeroSecondAppUsageWithCoursePairIdentifiers(
      const std::shared_ptr<MXKCourse>& course, const std::vector<MXKStudentDevicePairIdentifierRef>& pairIdentifiers);

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  std::shared_ptr<MXKCourse> course_;
  MXKDateRangeRef dateRange_;
  MXKStudentDevicePairIdentifierSet attendedPairIdentifiers_;
  MXKTimelineSet appTimelines_;
  mutable std::optional<MXKObjectKeyedDictionary<MXKStudentDevicePairIdentifier, MXKTimeline>> timelinesByPair_;
};
