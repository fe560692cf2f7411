#pragma once
// The daemon's state as the state dump and the fetch-daemon-state request
// report it: the class session's state under "LessonaryManagerState".

#include <memory>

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

  PFValue::Dictionary dictionaryRepresentation() const override;
  static std::shared_ptr<MXKDaemonState> instanceFromDictionary(const PFValue::Dictionary& dictionary);

  bool supportsSecureCoding() const override { return true; }
  PF_CODED_FIELDS(MXKDaemonState)

 private:
  std::shared_ptr<MXKLessonaryManagerState> lessonaryManagerState_;
};
