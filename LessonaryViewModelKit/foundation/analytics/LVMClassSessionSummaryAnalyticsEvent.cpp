/*
 * Collects the figures of one class session and lays them out as an event payload. Construction
 * notes the start time, callers raise the public counts while the class runs, and the finishing
 * call fills in students, groups and duration. That call has to come before the payload is read,
 * or those three figures are still 0.
 */
#include "LessonaryViewModelKit/foundation/analytics/LVMClassSessionSummaryAnalyticsEvent.h"

#include "LessonaryViewModelKit/foundation/analytics/LVMAnalyticsAdditions.h"
#include "LessonaryViewModelKit/foundation/analytics/LVMAnalyticsValues.h"
#include "MentorixKit/catalog/MXKCourse.h"

// The start date is read through the member, as the parameter has been moved from by then. This
// relies on dateProvider_ being declared before startDate_ in the class; the provider must not be
// null.
LVMClassSessionSummaryAnalyticsEvent::LVMClassSessionSummaryAnalyticsEvent(
    std::shared_ptr<MXKDateProviding> dateProvider, std::uint64_t configurationType)
    : configurationType_(configurationType), dateProvider_(std::move(dateProvider)), startDate_(dateProvider_->now()) {}

// The configuration type is worked out once, here, and kept for the whole session.
std::shared_ptr<LVMClassSessionSummaryAnalyticsEvent> LVMClassSessionSummaryAnalyticsEvent::eventWithDateProviderCourse(
    std::shared_ptr<MXKDateProviding> dateProvider, const MXKCourse& course) {
  return std::make_shared<LVMClassSessionSummaryAnalyticsEvent>(std::move(dateProvider),
                                                                lvm_configurationType(course));
}

void LVMClassSessionSummaryAnalyticsEvent::finishCollectingWithCourseGroups(
    const MXKCourse& course, const std::vector<std::shared_ptr<MXKStudentGroup>>& groups) {
  // A course without a set of student identifiers counts as 0 students.
  studentCount = course.studentIdentifiers() ? course.studentIdentifiers()->size() : 0;
  // Counts all the groups given, whatever their kind, so the caller decides what belongs in the
  // list.
  customGroupCount = groups.size();
  duration = currentDuration();
}

double LVMClassSessionSummaryAnalyticsEvent::currentDuration() const {
  return dateProvider_->now().timeIntervalSinceDate(startDate_);
}

// Uses the stored duration, not the running one, so reading the payload later does not lengthen
// the session.
PFValue::Dictionary LVMClassSessionSummaryAnalyticsEvent::dictionaryValue() const {
  return {{"ConfigurationType", PFValue(LVMStringForConfigurationType(configurationType_))},
          {"Duration", PFValue(duration)},
          {"OpenCount", PFValue(openCount)},
          {"NavigateCount", PFValue(navigateCount)},
          {"HideCount", PFValue(hideCount)},
          {"LockCount", PFValue(lockCount)},
          {"UnlockCount", PFValue(unlockCount)},
          {"MuteCount", PFValue(muteCount)},
          {"AssignCount", PFValue(assignCount)},
          {"UnassignCount", PFValue(unassignCount)},
          {"RemoteConnectCount", PFValue(remoteConnectCount)},
          {"RemoteDisconnectCount", PFValue(remoteDisconnectCount)},
          {"PasswordResetCount", PFValue(passswordResetCount)},
          {"LogOutCount", PFValue(logOutCount)},
          {"StudentCount", PFValue(studentCount)},
          {"CreateGroupCount", PFValue(createGroupCount)},
          {"DeleteGroupCount", PFValue(deleteGroupCount)},
          {"CustomGroupCount", PFValue(customGroupCount)},
          {"BeamcastCount", PFValue(beamcastCount)}};
}
