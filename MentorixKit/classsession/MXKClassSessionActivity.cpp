/*
 * Holds the record of one class session as a value that is filled once, by the constructor or from
 * a coder, and then only read. Encoding and decoding go through the same four keys, and equality
 * and hash cover the same four fields, so a decoded record can be compared with its source. A
 * lookup by pair builds an index over the timelines on first use. The two fake factories build
 * complete records through the ordinary constructor, so its checks hold for them too.
 */
#include "MentorixKit/classsession/MXKClassSessionActivity.h"

#include "MentorixKit/classsession/MXKAppActivity.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"

PF_REGISTER_CLASS(MXKClassSessionActivity, PFObject);

namespace {
// 2017-04-02 01:17:34 UTC and an hour after.
MXKDateRangeRef fakeClassSessionRange() {
  const PFDate start = PFDate::dateWithTimeIntervalSince1970(1491095854.0);
  return std::make_shared<MXKDateRange>(start, start.dateByAddingTimeInterval(3600));
}

// Equal sizes plus every member of one found in the other is enough, since a set holds no
// duplicates. T cannot be deduced from the arguments, so callers spell out both template
// arguments.
template <class Set, class T>
bool classSessionSetsEqual(const Set& a, const Set& b) {
  if (a.size() != b.size()) return false;
  for (const T& member : a)
    if (!b.contains(member)) return false;
  return true;
}
}  // namespace

// The null test comes before the copy so that a missing course reaches the assertion below instead
// of being dereferenced here.
MXKClassSessionActivity::MXKClassSessionActivity(const std::shared_ptr<MXKCourse>& course, MXKDateRangeRef dateRange,
                                                 MXKStudentDevicePairIdentifierSet attendedPairIdentifiers,
                                                 MXKTimelineSet appTimelines)
    : course_(course ? course->copy() : nullptr),
      dateRange_(std::move(dateRange)),
      attendedPairIdentifiers_(std::move(attendedPairIdentifiers)),
      appTimelines_(std::move(appTimelines)) {
  PF_ASSERT(course_ != nullptr, "Invalid parameter not satisfying: %@", "course");
  PF_ASSERT(dateRange_ != nullptr, "Invalid parameter not satisfying: %@", "range");
}

MXKClassSessionActivity::MXKClassSessionActivity(PFCoder& coder)
    : course_(coder.decodeObjectOfClass<MXKCourse>("course")),
      dateRange_(coder.decodeObjectOfClass<MXKDateRange>("dateRange")) {
  // An absent set leaves the field empty and is no error by itself. Members that are not of the
  // expected class come back null and are skipped, so no null pointer enters a set whose members
  // are later dereferenced for hashing and encoding.
  if (auto pairs = coder.decodeSetOfClasses({"MXKStudentDevicePairIdentifier"}, "attendedPairIdentifiers"))
    for (const PFValue& member : pairs->members)
      if (auto pair = member.objectAs<MXKStudentDevicePairIdentifier>()) attendedPairIdentifiers_.insert(std::move(pair));
  if (auto timelines = coder.decodeSetOfClasses({"MXKTimeline"}, "appTimelines"))
    for (const PFValue& member : timelines->members)
      if (auto timeline = member.objectAs<MXKTimeline>()) appTimelines_.insert(std::move(timeline));
  // Only the course and the date range are required. An error the coder already has is left in
  // place, because it tells more about the cause than the missing value that followed from it.
  if ((!course_ || !dateRange_) && !coder.error())
    coder.failWithError(PFError::errorWithDomain(
        PFCocoaErrorDomain, PFCoderValueNotFoundError,
        {{PFLocalizedDescriptionKey, "A class-session activity lacks its course or date range."}}));
}

void MXKClassSessionActivity::encodeWithCoder(PFCoder& coder) const {
  coder.encodeObject(course_, "course");
  coder.encodeObject(dateRange_, "dateRange");
  // The typed sets are rewrapped as generic value sets for the coder; the decoding constructor
  // turns each member back into its own type under the same key.
  PFValue::Set pairs;
  for (const auto& pair : attendedPairIdentifiers_) pairs.members.emplace_back(pair);
  coder.encodeValue(PFValue(std::move(pairs)), "attendedPairIdentifiers");
  PFValue::Set timelines;
  for (const auto& timeline : appTimelines_) timelines.members.emplace_back(timeline);
  coder.encodeValue(PFValue(std::move(timelines)), "appTimelines");
}

MXKTimelineRef MXKClassSessionActivity::appTimelineForPairIdentifier(
    const MXKStudentDevicePairIdentifierRef& pairIdentifier) const {
  if (!pairIdentifier) return nullptr;
  // Built once and never renewed, which holds only because appTimelines_ does not change after
  // construction. Code that alters the set later must also reset this index. The index is mutable,
  // so the first lookup writes to the object although the method is const.
  if (!timelinesByPair_) {
    timelinesByPair_.emplace();
    for (const auto& timeline : appTimelines_) timelinesByPair_->emplace(timeline->pairIdentifier(), timeline);
  }
  auto found = timelinesByPair_->find(pairIdentifier);
  return found == timelinesByPair_->end() ? nullptr : found->second;
}

std::shared_ptr<MXKClassSessionActivity> MXKClassSessionActivity::fakeActivityWithCoursePairIdentifiers(
    const std::shared_ptr<MXKCourse>& course, const std::vector<MXKStudentDevicePairIdentifierRef>& pairIdentifiers) {
  PF_ASSERT(course != nullptr, "Invalid parameter not satisfying: %@", "course");
  const auto range = fakeClassSessionRange();
  // Going through a set first drops repeated identifiers, so a pair listed twice still gets one
  // timeline.
  MXKStudentDevicePairIdentifierSet pairs(pairIdentifiers.begin(), pairIdentifiers.end());
  MXKTimelineSet timelines;
  for (const auto& pair : pairs)
    timelines.insert(std::make_shared<MXKTimeline>(
        pair, MXKAppActivity::fakeAppActivitiesForStudentDevicePairIdentifierInDateRangeCount(pair, range, 3)));
  return std::make_shared<MXKClassSessionActivity>(course, range, std::move(pairs), std::move(timelines));
}

std::shared_ptr<MXKClassSessionActivity> MXKClassSessionActivity::fakeActivityWithZeroSecondAppUsageWithCoursePairIdentifiers(
    const std::shared_ptr<MXKCourse>& course, const std::vector<MXKStudentDevicePairIdentifierRef>& pairIdentifiers) {
  PF_ASSERT(course != nullptr, "Invalid parameter not satisfying: %@", "course");
  const auto range = fakeClassSessionRange();
  // The start is 01:17:34, so the activity falls at 01:22:34, well inside the hour. Using the same
  // moment as start and end gives it a length of zero.
  const PFDate at = range->startDate().dateByAddingTimeInterval(300);
  MXKStudentDevicePairIdentifierSet pairs(pairIdentifiers.begin(), pairIdentifiers.end());
  MXKTimelineSet timelines;
  for (const auto& pair : pairs) {
    MXKActivitySet activities{std::make_shared<MXKAppActivity>(
        MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform("com.vorel.mobilebrovia", 1),
        std::make_shared<MXKDateRange>(at, at))};
    timelines.insert(std::make_shared<MXKTimeline>(pair, std::move(activities)));
  }
  return std::make_shared<MXKClassSessionActivity>(course, range, std::move(pairs), std::move(timelines));
}

bool MXKClassSessionActivity::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // An object of another class gives a null pointer here, and the comparison below then ends as
  // false before any field is read.
  const auto* activity = dynamic_cast<const MXKClassSessionActivity*>(&other);
  return activity && PFObjectsEqual(activity->course_, course_) && PFObjectsEqual(activity->dateRange_, dateRange_) &&
         classSessionSetsEqual<MXKStudentDevicePairIdentifierSet, MXKStudentDevicePairIdentifierRef>(
             activity->attendedPairIdentifiers_, attendedPairIdentifiers_) &&
         classSessionSetsEqual<MXKTimelineSet, MXKTimelineRef>(activity->appTimelines_, appTimelines_);
}

std::size_t MXKClassSessionActivity::hash() const {
  // XOR gives the same result in any order, which matters because two equal unordered sets may
  // iterate differently: a then b and b then a both give a ^ b. Every field used here also takes
  // part in isEqual, so equal records hash alike.
  std::size_t hash = (course_ ? course_->hash() : 0) ^ (dateRange_ ? dateRange_->hash() : 0);
  for (const auto& pair : attendedPairIdentifiers_) hash ^= pair->hash();
  for (const auto& timeline : appTimelines_) hash ^= timeline->hash();
  return hash;
}

std::string MXKClassSessionActivity::description() const {
  std::string pairs;
  // The comma goes before each identifier but the first, so two pairs read as "A,B" and no pairs
  // as an empty string.
  for (const auto& pair : attendedPairIdentifiers_) pairs += (pairs.empty() ? "" : ",") + pair->stringValue();
  return PFFormat("<%@: %p {courseName = %@, dateRange = %@, pairIdentifiers = %@}>", className(),
                  static_cast<const void*>(this), course_ ? course_->courseName().value_or("(null)") : "(null)",
                  dateRange_ ? dateRange_->description() : std::string("(null)"), pairs);
}
