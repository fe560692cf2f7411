/*
 * Gives the daemon's state two forms: coded fields for the state answer, and a plain dictionary
 * that can be turned back into a state. The dictionary form uses its own keys, separate from the
 * field names.
 */
#include "MentorixKit/protocol/MXKDaemonState.h"

#include "MentorixKit/protocol/MXKLessonaryManagerState.h"
#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(MXKDaemonState, PFObject);
PF_ROOT_FIELDS(MXKDaemonState, PFOmitAbsent, PF_FIELD(lessonaryManagerState), PF_FIELD(teacherIdentityProblems))

namespace {
constexpr const char* kLessonaryManagerStateDictionaryKey = "LessonaryManagerState";
constexpr const char* kTeacherIdentityProblemsDictionaryKey = "TeacherIdentityProblems";
}  // namespace

PFValue::Dictionary MXKDaemonState::dictionaryRepresentation() const {
  PFValue::Dictionary managerState;
  if (lessonaryManagerState_) managerState = lessonaryManagerState_->dictionaryRepresentation();
  // The manager state key is always written, with an empty dictionary when there is no manager
  // state.
  PFValue::Dictionary dictionary{{kLessonaryManagerStateDictionaryKey, PFValue(std::move(managerState))}};
  // An empty list is left out just like an unset one, so it reads back as unset.
  if (teacherIdentityProblems_ && !teacherIdentityProblems_->empty()) {
    PFValue::Array problems;
    for (const auto& problem : *teacherIdentityProblems_) problems.emplace_back(problem);
    dictionary[kTeacherIdentityProblemsDictionaryKey] = PFValue(std::move(problems));
  }
  return dictionary;
}

std::shared_ptr<MXKDaemonState> MXKDaemonState::instanceFromDictionary(const PFValue::Dictionary& dictionary) {
  auto state = std::make_shared<MXKDaemonState>();
  auto entry = dictionary.find(kLessonaryManagerStateDictionaryKey);
  if (entry != dictionary.end()) {
    // An entry that is not a dictionary is passed over, leaving the manager state unset.
    if (const auto* managerState = entry->second.dictionaryValue())
      state->setLessonaryManagerState(MXKLessonaryManagerState::instanceFromDictionary(*managerState));
  }
  entry = dictionary.find(kTeacherIdentityProblemsDictionaryKey);
  if (entry != dictionary.end()) {
    if (const auto* problems = entry->second.arrayValue()) {
      std::vector<std::string> texts;
      // Entries that are not strings are skipped: "a", 5, "b" yields "a" and "b". An array without
      // strings still sets an empty list.
      for (const auto& problem : *problems)
        if (const std::string* text = problem.stringValue()) texts.push_back(*text);
      state->setTeacherIdentityProblems(std::move(texts));
    }
  }
  return state;
}
