#pragma once
// The summary of one class session: what the teacher did how often, the
// course's size and groups at the end, and how long it ran. Counts only.

#include <cstdint>
#include <memory>
#include <vector>

#include "MentorixKit/core/primitives/MXKAnalyticsEvent.h"
#include "MentorixKit/core/timers/MXKDateProviding.h"
#include "platform/foundation/PFObject.h"

class MXKCourse;
class MXKStudentGroup;

inline constexpr const char* LVMClassSessionSummaryEventName = "com.vorel.lessonary.mentorix.classSession.summary";

class LVMClassSessionSummaryAnalyticsEvent : public PFObject, public MXKAnalyticsEvent {
 public:
  // Starts now by the provider, every count 0.
  LVMClassSessionSummaryAnalyticsEvent(std::shared_ptr<MXKDateProviding> dateProvider, std::uint64_t configurationType);
  static std::shared_ptr<LVMClassSessionSummaryAnalyticsEvent> eventWithDateProviderCourse(
      std::shared_ptr<MXKDateProviding> dateProvider, const MXKCourse& course);

  std::uint64_t configurationType() const { return configurationType_; }
  const std::shared_ptr<MXKDateProviding>& dateProvider() const { return dateProvider_; }
  PFDate startDate() const { return startDate_; }

  std::uint64_t openCount = 0, navigateCount = 0, hideCount = 0, lockCount = 0, muteCount = 0, assignCount = 0,
                unassignCount = 0, remoteConnectCount = 0, remoteDisconnectCount = 0, passswordResetCount = 0,
                logOutCount = 0, unlockCount = 0, createGroupCount = 0, deleteGroupCount = 0, beamcastCount = 0;
  std::uint64_t studentCount = 0;
  std::uint64_t customGroupCount = 0;
  double duration = 0;

  // The course's students, the given groups, and the duration so far.
  void finishCollectingWithCourseGroups(const MXKCourse& course,
                                        const std::vector<std::shared_ptr<MXKStudentGroup>>& groups);
  double currentDuration() const;

  std::string eventName() const override { return LVMClassSessionSummaryEventName; }
  // "ConfigurationType", "Duration" and the seventeen counts.
  PFValue::Dictionary dictionaryValue() const override;

 private:
  std::uint64_t configurationType_;
  std::shared_ptr<MXKDateProviding> dateProvider_;
  PFDate startDate_;
};
