// The hub's side of the shared-links inbox: feeding it the active course and
// passing its changes on to the apps.
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/classsession/MXKLessonaryManagerDelegate.h"
#include "MentorixKit/classsession/MXKStudentDeviceManager.h"
#include "platform/foundation/PFAssert.h"

// The current course is pushed at once, so an inbox installed while a class is running does not
// wait for the next course change. Passing null detaches the inbox, and the push then returns
// early.
void MXKLessonaryManager::setSharedLinkManager(std::shared_ptr<MXKSharedLinkInbox> manager) {
  PF_ASSERT_MAIN_THREAD();
  sharedLinkManager_ = std::move(manager);
  sharedLinkManagerActiveCourseDidChange();
}

void MXKLessonaryManager::sharedLinkManagerActiveCourseDidChange() {
  if (!sharedLinkManager_) return;
  sharedLinkManager_->setActiveCourseIdentifier(activeCourseIdentifier_);
  // Without an active course the mapping is cleared together with the identifier, so the inbox
  // does not keep the device manager of a class that has ended.
  sharedLinkManager_->setDeviceToStudentMapping(activeCourseIdentifier_ ? studentDeviceManager_ : nullptr);
}

void MXKLessonaryManager::sharedLinkManagerDidAddLinks(const PFValue& links, std::int64_t count) {
  PF_ASSERT_MAIN_THREAD();
  // The count is noted even when no delegate is set, and before the delegate runs.
  activity_->noteReceivedSharedLinks(count);
  if (delegate_) delegate_->lessonaryManagerDidAddLinks(*this, links);
}

void MXKLessonaryManager::sharedLinkManagerDidUpdateLinks(const PFValue& links) {
  PF_ASSERT_MAIN_THREAD();
  if (delegate_) delegate_->lessonaryManagerDidUpdateLinks(*this, links);
}

void MXKLessonaryManager::sharedLinkManagerDidDeleteLinks(const PFValue& links) {
  PF_ASSERT_MAIN_THREAD();
  if (delegate_) delegate_->lessonaryManagerDidDeleteLinks(*this, links);
}
