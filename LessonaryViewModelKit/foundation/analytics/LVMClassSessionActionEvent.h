#pragma once
// One teacher action performed on students during a class: its name, the
// course's configuration, how the targets were grouped and how many there
// were. Nothing in it names or identifies a student.

#include <cstdint>
#include <string>

#include "MentorixKit/core/primitives/MXKAnalyticsEvent.h"
#include "platform/foundation/PFObject.h"

inline constexpr const char* LVMClassSessionActionEventName = "com.vorel.lessonary.mentorix.classSession.action";

class LVMClassSessionActionEvent : public PFObject, public MXKAnalyticsEvent {
 public:
  LVMClassSessionActionEvent(std::string actionName, std::uint64_t configurationType, std::int64_t grouping,
                             std::uint64_t targetCount)
      : actionName_(std::move(actionName)), configurationType_(configurationType), grouping_(grouping),
        targetCount_(targetCount) {}

  const std::string& actionName() const { return actionName_; }
  std::uint64_t configurationType() const { return configurationType_; }
  std::int64_t grouping() const { return grouping_; }
  std::uint64_t targetCount() const { return targetCount_; }

  std::string eventName() const override { return LVMClassSessionActionEventName; }
  // "Name", "Grouping", "TargetCount", "ConfigurationType".
  PFValue::Dictionary dictionaryValue() const override;

 private:
  std::string actionName_;
  std::uint64_t configurationType_;
  std::int64_t grouping_;
  std::uint64_t targetCount_;
};

// What a performed action tells about its targets.
class LVMClassSessionActionAnalyticsMetadata {
 public:
  LVMClassSessionActionAnalyticsMetadata(std::int64_t grouping, std::uint64_t targetCount)
      : grouping_(grouping), targetCount_(targetCount) {}
  std::int64_t grouping() const { return grouping_; }
  std::uint64_t targetCount() const { return targetCount_; }

 private:
  std::int64_t grouping_;
  std::uint64_t targetCount_;
};
