#pragma once
// Counts what the teacher does during a class session and reports it: one
// action event per performed action, one summary when the session ends,
// through the analytics primitives given at creation (none: nothing is
// sent). Outside a session nothing is counted or sent. It is also the clock
// of its summaries: time since an arbitrary start on the main run loop's
// time source, so durations follow elapsed time and not the wall clock.
// Main thread.

#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/analytics/LVMClassSessionActionEvent.h"
#include "LessonaryViewModelKit/foundation/analytics/LVMClassSessionSummaryAnalyticsEvent.h"
#include "MentorixKit/core/timers/MXKDateProviding.h"

class MXKAnalyticsPrimitives;
class MXKCourse;
class MXKStudentGroup;

class LVMUsageStatistics : public MXKDateProviding {
 public:
  using Metadata = LVMClassSessionActionAnalyticsMetadata;

  // Made once, on first use, with the analytics primitives of MXK::P.
  static LVMUsageStatistics& shared();
  static std::shared_ptr<LVMUsageStatistics> initWithAnalyticsPrimitives(
      std::shared_ptr<MXKAnalyticsPrimitives> analyticsPrimitives);
  explicit LVMUsageStatistics(std::shared_ptr<MXKAnalyticsPrimitives> analyticsPrimitives);

  const std::shared_ptr<MXKAnalyticsPrimitives>& analyticsPrimitives() const { return analyticsPrimitives_; }
  const std::shared_ptr<LVMClassSessionSummaryAnalyticsEvent>& classSummaryEvent() const { return summary_; }
  PFDate now() override;

  // A new summary; one still being collected is dropped unsent.
  void classSessionDidBeginWithCourse(const MXKCourse& course);
  // Finishes and sends the summary, if one is being collected.
  void classSessionDidEndWithCourseGroups(const MXKCourse& course,
                                          const std::vector<std::shared_ptr<MXKStudentGroup>>& groups);

  void userDidPerformOpenWithMetadata(const Metadata& metadata);
  void userDidPerformNavigateWithMetadata(const Metadata& metadata);
  void userDidPerformHideWithMetadata(const Metadata& metadata);
  void userDidPerformLockWithMetadata(const Metadata& metadata);
  void userDidPerformUnlockWithMetadata(const Metadata& metadata);
  void userDidPerformMuteWithMetadata(const Metadata& metadata);
  void userDidPerformAssignWithMetadata(const Metadata& metadata);
  void userDidPerformUnassignWithMetadata(const Metadata& metadata);
  void userDidPerformRemoteConnectWithMetadata(const Metadata& metadata);
  void userDidPerformRemoteDisconnectWithMetadata(const Metadata& metadata);
  void userDidPerformPasswordResetWithMetadata(const Metadata& metadata);
  void userDidPerformLogOutWithMetadata(const Metadata& metadata);
  void userDidPerformBeamcastWithMetadata(const Metadata& metadata);
  // Counted in the summary; no event of their own.
  void userDidCreateGroup();
  void userDidDeleteGroup();

  void reportActionEventWithNameMetadata(const std::string& actionName, const Metadata& metadata);

 private:
  using Counter = std::uint64_t LVMClassSessionSummaryAnalyticsEvent::*;
  void count(Counter counter);
  void perform(Counter counter, const char* actionName, const Metadata& metadata);
  void send(const std::shared_ptr<PFObject>& event);

  std::shared_ptr<MXKAnalyticsPrimitives> analyticsPrimitives_;
  // The clock the summaries hold (this object's own time, without a cycle
  // through the summary it keeps).
  std::shared_ptr<MXKDateProviding> clock_;
  std::shared_ptr<LVMClassSessionSummaryAnalyticsEvent> summary_;
};
