/*
 * Holds a student device pair's activities and answers questions about the apps among them. The
 * pair and the activities are set by one of the two constructors, from arguments or from a coder,
 * and nothing here changes them afterwards. That is why the two app lookups can keep their results
 * without ever clearing them, and why equality and hash look at the pair and activities but not at
 * those results.
 */
#include "MentorixKit/classsession/MXKTimeline.h"

#include "MentorixKit/classsession/MXKAppActivity.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"

PF_REGISTER_CLASS(MXKTimeline, PFObject);

MXKTimeline::MXKTimeline(MXKStudentDevicePairIdentifierRef pairIdentifier, MXKActivitySet activities)
    : pairIdentifier_(std::move(pairIdentifier)), activities_(std::move(activities)) {
  // Tests the member, since the parameter was moved from in the initializer list.
  PF_ASSERT(pairIdentifier_ != nullptr, "Invalid parameter not satisfying: %@", "pairIdentifier");
}

MXKTimeline::MXKTimeline(PFCoder& coder)
    : pairIdentifier_(coder.decodeObjectOfClass<MXKStudentDevicePairIdentifier>("pairIdentifier")) {
  // A member that is not an MXKActivity is passed over without failing the decode.
  if (auto set = coder.decodeSetOfClasses({"MXKActivity"}, "activities"))
    for (const PFValue& member : set->members)
      if (auto activity = member.objectAs<MXKActivity>()) activities_.insert(std::move(activity));
  // An empty activities set is valid as long as its key is present. An error the coder already
  // carries is kept, so the first cause is the one reported. The object is still constructed on
  // failure, so the caller has to look at the coder's error.
  if ((!pairIdentifier_ || !coder.containsValueForKey("activities")) && !coder.error())
    coder.failWithError(PFError::errorWithDomain(PFCocoaErrorDomain, PFCoderValueNotFoundError,
                                                 {{PFLocalizedDescriptionKey, "A timeline lacks its pair or activities."}}));
}

void MXKTimeline::encodeWithCoder(PFCoder& coder) const {
  coder.encodeObject(pairIdentifier_, "pairIdentifier");
  PFValue::Set set;
  for (const auto& activity : activities_) set.members.emplace_back(activity);
  coder.encodeValue(PFValue(std::move(set)), "activities");
}

const MXKApplicationDescriptorSet& MXKTimeline::appDescriptors() const {
  // The optional tells "not computed yet" from "computed and empty", so a timeline without app
  // activities is scanned only once. This const method writes a member, so first calls from
  // several threads need outside locking.
  if (!appDescriptors_) {
    MXKApplicationDescriptorSet descriptors;
    for (const auto& activity : activities_)
      if (auto app = std::dynamic_pointer_cast<MXKAppActivity>(activity)) descriptors.insert(app->appDescriptor());
    appDescriptors_ = std::move(descriptors);
  }
  return *appDescriptors_;
}

const MXKActivitySet& MXKTimeline::activitiesForAppWithDescriptor(const MXKApplicationDescriptorRef& descriptor) const {
  static const MXKActivitySet kNoActivities;
  if (!descriptor) return kNoActivities;
  // Only the first activity is checked, as a sample for the whole set; the loop below still skips
  // others that are not app activities. An empty timeline passes and yields an empty set.
  if (!activities_.empty())
    PF_ASSERT(std::dynamic_pointer_cast<MXKAppActivity>(*activities_.begin()) != nullptr, "Timeline is not an app timeline");
  auto cached = cachedAppActivitiesByDescriptor_.find(descriptor);
  if (cached != cachedAppActivitiesByDescriptor_.end()) return cached->second;
  MXKActivitySet matching;
  for (const auto& activity : activities_) {
    auto app = std::dynamic_pointer_cast<MXKAppActivity>(activity);
    if (app && PFObjectsEqual(app->appDescriptor(), descriptor)) matching.insert(activity);
  }
  // An empty result is stored too, so asking again for an app without activities does not repeat
  // the scan.
  return cachedAppActivitiesByDescriptor_.emplace(descriptor, std::move(matching)).first->second;
}

bool MXKTimeline::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  const auto* timeline = dynamic_cast<const MXKTimeline*>(&other);
  // With equal sizes, checking containment in one direction is enough for two sets. {a, b} against
  // {a, c} fails on b, and {a} against {a, b} already fails on size.
  if (!timeline || !PFObjectsEqual(timeline->pairIdentifier_, pairIdentifier_) ||
      timeline->activities_.size() != activities_.size())
    return false;
  for (const auto& activity : activities_)
    if (!timeline->activities_.contains(activity)) return false;
  return true;
}

std::size_t MXKTimeline::hash() const {
  std::size_t hash = pairIdentifier_ ? pairIdentifier_->hash() : 0;
  // XOR gives the same result in whatever order the set is walked, as equal timelines need. A pair
  // hash of 5 with activity hashes 3 and 6 gives 0 either way round.
  for (const auto& activity : activities_) hash ^= activity->hash();
  return hash;
}

std::string MXKTimeline::description() const {
  std::string activities;
  for (const auto& activity : activities_) activities += (activities.empty() ? "" : ", ") + activity->description();
  return PFFormat("<%@: %p { pairIdentifier = %@, activities = %@ }>", className(), static_cast<const void*>(this),
                  pairIdentifier_ ? pairIdentifier_->stringValue() : std::string("(null)"), "{" + activities + "}");
}
