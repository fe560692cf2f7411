#pragma once
// A secure-coded snapshot of the class session, with a dictionary form.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/protocol/MXKComponentState.h"
#include "platform/foundation/PFFields.h"
#include "platform/foundation/PFObject.h"

class MXKLessonaryManagerState : public PFObject, public MXKComponentState {
 public:
  MXKLessonaryManagerState() = default;

  const std::optional<std::string>& activeCourseIdentifier() const { return activeCourseIdentifier_; }
  void setActiveCourseIdentifier(std::optional<std::string> identifier) { activeCourseIdentifier_ = std::move(identifier); }
  std::int64_t activityAssertionCount() const { return activityAssertionCount_; }
  void setActivityAssertionCount(std::int64_t count) { activityAssertionCount_ = count; }

  PFValue::Dictionary dictionaryRepresentation() const override;
  static std::shared_ptr<MXKLessonaryManagerState> instanceFromDictionary(const PFValue::Dictionary& dictionary);

  bool supportsSecureCoding() const override { return true; }
  PF_CODED_FIELDS(MXKLessonaryManagerState)

 private:
  std::optional<std::string> activeCourseIdentifier_;
  std::int64_t activityAssertionCount_ = 0;
};
