/*
 * Tallies what a teacher does during a class session and sends the results as analytics events.
 * Beginning a session opens a summary; each performed action then raises one of its counts and
 * sends an event of its own, and ending the session completes the summary and sends it. The open
 * summary is the state all of this hangs on: without one, actions are neither counted nor sent. A
 * process-wide instance is made on first use, and its mutex covers creating and resetting that
 * instance, not the counting.
 */
#include "LessonaryViewModelKit/foundation/analytics/LVMUsageStatistics.h"

#include <mutex>

#include "MentorixKit/core/primitives/MXKAnalyticsPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFProcessWideState.h"
#include "platform/foundation/PFRunLoop.h"

namespace {

class UptimeClock : public MXKDateProviding {
 public:
  // Treats the main run loop's time as seconds since 1970. The summary takes the difference of two
  // such dates, so a start at 50 and an end at 170 give 120 whatever the origin.
  PFDate now() override { return PFDate::dateWithTimeIntervalSince1970(PFRunLoop::main().timeSource().now()); }
};

// Never destroyed, as every singleton the app's objects reach as they go:
// the app's windows outlive exit's statics, and a class window that goes
// then ends its class and reports to these.
std::shared_ptr<LVMUsageStatistics>& sharedSlot() {
  static auto* slot = new std::shared_ptr<LVMUsageStatistics>();
  return *slot;
}

// The lock has to last as long as the slot it guards, so it is never destroyed either.
std::mutex& sharedMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

}  // namespace

LVMUsageStatistics& LVMUsageStatistics::shared() {
  // The static initialiser registers the reset once, however often this is called. After a reset
  // the next call builds a new instance, so ask again instead of keeping the reference across one.
  static const bool registered = [] {
    PFRegisterProcessWideStateReset([] {
      std::lock_guard<std::mutex> lock(sharedMutex());
      sharedSlot().reset();
    });
    return true;
  }();
  (void)registered;
  // Held while the instance is built, so two threads cannot make two. The mutex is not recursive:
  // nothing called during the building may come back to this method.
  std::lock_guard<std::mutex> lock(sharedMutex());
  auto& slot = sharedSlot();
  if (!slot) slot = initWithAnalyticsPrimitives(MXK::P()->analytics());
  return *slot;
}

std::shared_ptr<LVMUsageStatistics> LVMUsageStatistics::initWithAnalyticsPrimitives(
    std::shared_ptr<MXKAnalyticsPrimitives> analyticsPrimitives) {
  return std::make_shared<LVMUsageStatistics>(std::move(analyticsPrimitives));
}

LVMUsageStatistics::LVMUsageStatistics(std::shared_ptr<MXKAnalyticsPrimitives> analyticsPrimitives)
    : analyticsPrimitives_(std::move(analyticsPrimitives)), clock_(std::make_shared<UptimeClock>()) {}

PFDate LVMUsageStatistics::now() { return clock_->now(); }

// Beginning again while a summary is open drops that one unsent and starts from zero.
void LVMUsageStatistics::classSessionDidBeginWithCourse(const MXKCourse& course) {
  summary_ = LVMClassSessionSummaryAnalyticsEvent::eventWithDateProviderCourse(clock_, course);
}

void LVMUsageStatistics::classSessionDidEndWithCourseGroups(
    const MXKCourse& course, const std::vector<std::shared_ptr<MXKStudentGroup>>& groups) {
  // The summary is taken out before it is finished and sent, so the session already counts as
  // closed during the sending, and a second end finds nothing to send.
  auto summary = std::move(summary_);
  summary_.reset();
  if (!summary) return;
  summary->finishCollectingWithCourseGroups(course, groups);
  send(summary);
}

// The counter is a pointer to a member of the summary, which lets one method raise whichever count
// the caller names.
void LVMUsageStatistics::count(Counter counter) {
  if (summary_) ++((*summary_).*counter);
}

// Counts actions, not students: locking five students adds 1 to the lock count and sends a "Lock"
// event with a target count of 5.
void LVMUsageStatistics::perform(Counter counter, const char* actionName, const Metadata& metadata) {
  count(counter);
  reportActionEventWithNameMetadata(actionName, metadata);
}

using Summary = LVMClassSessionSummaryAnalyticsEvent;
// The methods from here on pair a count with the name its event carries. The name goes into the
// payload as it stands, so changing one changes the reported data.
void LVMUsageStatistics::userDidPerformOpenWithMetadata(const Metadata& m) { perform(&Summary::openCount, "Open", m); }
void LVMUsageStatistics::userDidPerformNavigateWithMetadata(const Metadata& m) {
  perform(&Summary::navigateCount, "Navigate", m);
}
void LVMUsageStatistics::userDidPerformHideWithMetadata(const Metadata& m) { perform(&Summary::hideCount, "Hide", m); }
void LVMUsageStatistics::userDidPerformLockWithMetadata(const Metadata& m) { perform(&Summary::lockCount, "Lock", m); }
void LVMUsageStatistics::userDidPerformUnlockWithMetadata(const Metadata& m) {
  perform(&Summary::unlockCount, "Unlock", m);
}
void LVMUsageStatistics::userDidPerformMuteWithMetadata(const Metadata& m) { perform(&Summary::muteCount, "Mute", m); }
void LVMUsageStatistics::userDidPerformAssignWithMetadata(const Metadata& m) {
  perform(&Summary::assignCount, "Assign", m);
}
void LVMUsageStatistics::userDidPerformUnassignWithMetadata(const Metadata& m) {
  perform(&Summary::unassignCount, "Unassign", m);
}
void LVMUsageStatistics::userDidPerformRemoteConnectWithMetadata(const Metadata& m) {
  perform(&Summary::remoteConnectCount, "RemoteConnect", m);
}
void LVMUsageStatistics::userDidPerformRemoteDisconnectWithMetadata(const Metadata& m) {
  perform(&Summary::remoteDisconnectCount, "RemoteDisconnect", m);
}
void LVMUsageStatistics::userDidPerformPasswordResetWithMetadata(const Metadata& m) {
  perform(&Summary::passswordResetCount, "PasswordReset", m);
}
void LVMUsageStatistics::userDidPerformLogOutWithMetadata(const Metadata& m) {
  perform(&Summary::logOutCount, "LogOut", m);
}
void LVMUsageStatistics::userDidPerformBeamcastWithMetadata(const Metadata& m) {
  perform(&Summary::beamcastCount, "Beamcast", m);
}
// Groups made and deleted are counted for the summary but send no event of their own.
void LVMUsageStatistics::userDidCreateGroup() { count(&Summary::createGroupCount); }
void LVMUsageStatistics::userDidDeleteGroup() { count(&Summary::deleteGroupCount); }

void LVMUsageStatistics::reportActionEventWithNameMetadata(const std::string& actionName, const Metadata& metadata) {
  if (!summary_) return;
  // The configuration comes from the open summary, so a session's action events and its summary
  // agree on it even if the course changes meanwhile.
  send(std::make_shared<LVMClassSessionActionEvent>(actionName, summary_->configurationType(), metadata.grouping(),
                                                    metadata.targetCount()));
}

void LVMUsageStatistics::send(const std::shared_ptr<PFObject>& event) {
  // Without primitives the event is dropped silently; the counting goes on as usual.
  if (analyticsPrimitives_) analyticsPrimitives_->sendEvent(event);
}
