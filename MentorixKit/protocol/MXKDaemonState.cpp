#include "MentorixKit/protocol/MXKDaemonState.h"

#include "MentorixKit/protocol/MXKLessonaryManagerState.h"
#include "platform/foundation/PFCoder.h"

PF_REGISTER_CLASS(MXKDaemonState, PFObject);

namespace {
constexpr const char* kLessonaryManagerStateCodingKey = "lessonaryManagerState";
constexpr const char* kLessonaryManagerStateDictionaryKey = "LessonaryManagerState";
}  // namespace

MXKDaemonState::MXKDaemonState(PFCoder& coder)
    : lessonaryManagerState_(coder.decodeObjectOfClass<MXKLessonaryManagerState>(kLessonaryManagerStateCodingKey)) {}

void MXKDaemonState::encodeWithCoder(PFCoder& coder) const {
  if (lessonaryManagerState_) coder.encodeObject(lessonaryManagerState_, kLessonaryManagerStateCodingKey);
}

PFValue::Dictionary MXKDaemonState::dictionaryRepresentation() const {
  PFValue::Dictionary managerState;
  if (lessonaryManagerState_) managerState = lessonaryManagerState_->dictionaryRepresentation();
  return {{kLessonaryManagerStateDictionaryKey, PFValue(std::move(managerState))}};
}

std::shared_ptr<MXKDaemonState> MXKDaemonState::instanceFromDictionary(const PFValue::Dictionary& dictionary) {
  auto state = std::make_shared<MXKDaemonState>();
  auto entry = dictionary.find(kLessonaryManagerStateDictionaryKey);
  if (entry != dictionary.end()) {
    if (const auto* managerState = entry->second.dictionaryValue())
      state->setLessonaryManagerState(MXKLessonaryManagerState::instanceFromDictionary(*managerState));
  }
  return state;
}
