#include "MentorixKit/protocol/MXKLessonaryManagerState.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(MXKLessonaryManagerState, PFObject);

namespace {
constexpr const char* kActiveCourseIdentifierKey = "ActiveCourseIdentifier";
constexpr const char* kActivityAssertionCountKey = "ActivityAssertionCount";
}  // namespace

// The archive and the dictionary form use the same keys.
PF_ROOT_FIELDS(MXKLessonaryManagerState, PFOmitAbsent, PF_FIELD_KEY(kActiveCourseIdentifierKey, activeCourseIdentifier_),
               PF_FIELD_KEY(kActivityAssertionCountKey, activityAssertionCount_))

PFValue::Dictionary MXKLessonaryManagerState::dictionaryRepresentation() const {
  PFValue::Dictionary dictionary{{kActivityAssertionCountKey, PFValue(activityAssertionCount_)}};
  if (activeCourseIdentifier_) dictionary.emplace(kActiveCourseIdentifierKey, PFValue(*activeCourseIdentifier_));
  return dictionary;
}

std::shared_ptr<MXKLessonaryManagerState> MXKLessonaryManagerState::instanceFromDictionary(
    const PFValue::Dictionary& dictionary) {
  auto state = std::make_shared<MXKLessonaryManagerState>();
  if (auto it = dictionary.find(kActiveCourseIdentifierKey); it != dictionary.end() && it->second.stringValue())
    state->setActiveCourseIdentifier(*it->second.stringValue());
  if (auto it = dictionary.find(kActivityAssertionCountKey); it != dictionary.end())
    state->setActivityAssertionCount(it->second.integerValue().value_or(0));
  return state;
}
