#pragma once
// The daemon's state as the state dump and the fetch-daemon-state request
// report it: the class session's state under "LessonaryManagerState", and
// under "TeacherIdentityProblems" (only when there are any) what replacing
// a damaged or missing teacher identity means, one text per class.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/protocol/MXKComponentState.h"
#include "platform/foundation/PFFields.h"
#include "platform/foundation/PFObject.h"

class MXKLessonaryManagerState;

class MXKDaemonState : public PFObject, public MXKComponentState {
 public:
  MXKDaemonState() = default;

  const std::shared_ptr<MXKLessonaryManagerState>& lessonaryManagerState() const { return lessonaryManagerState_; }
  void setLessonaryManagerState(std::shared_ptr<MXKLessonaryManagerState> state) {
    lessonaryManagerState_ = std::move(state);
  }

  const std::optional<std::vector<std::string>>& teacherIdentityProblems() const { return teacherIdentityProblems_; }
  void setTeacherIdentityProblems(std::optional<std::vector<std::string>> problems) {
    teacherIdentityProblems_ = std::move(problems);
  }

  PFValue::Dictionary dictionaryRepresentation() const override;
  static std::shared_ptr<MXKDaemonState> instanceFromDictionary(const PFValue::Dictionary& dictionary);

  bool supportsSecureCoding() const override { return true; }
  PF_CODED_FIELDS(MXKDaemonState)

 private:
  std::shared_ptr<MXKLessonaryManagerState> lessonaryManagerState_;
  std::optional<std::vector<std::string>> teacherIdentityProblems_;
};
