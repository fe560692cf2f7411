#include "MentorixKit/protocol/MXKDaemonState.h"

#include "MentorixKit/protocol/MXKLessonaryManagerState.h"
#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(MXKDaemonState, PFObject);
PF_ROOT_FIELDS(MXKDaemonState, PFOmitAbsent, PF_FIELD(lessonaryManagerState))

namespace {
constexpr const char* kLessonaryManagerStateDictionaryKey = "LessonaryManagerState";
}  // namespace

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
