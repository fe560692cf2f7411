#include "MentorixKit/classsession/MXKLessonaryManager.h"

#include "MentorixKit/classsession/MXKLessonaryManagerState.h"
#include "MentorixKit/daemon/MXKApplicationActivityAssertion.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"

namespace {
const PFLogger& logger() {
  static const PFLogger log("com.vorel.lessonary", "General");
  return log;
}
}  // namespace

MXKLessonaryManager::MXKLessonaryManager(std::shared_ptr<MXKCourseCatalogController> catalogController)
    : catalogController_(std::move(catalogController)) {}

std::shared_ptr<MXKLessonaryManagerState> MXKLessonaryManager::currentState() const {
  auto state = std::make_shared<MXKLessonaryManagerState>();
  state->setActivityAssertionCount(activityAssertionCount_);
  return state;
}

void MXKLessonaryManager::acquireApplicationActivityAssertion(const MXKApplicationActivityAssertion& assertion) {
  PF_ASSERT_MAIN_THREAD();
  if (activityAssertionCount_ == 0) logger().info("ACQUIRING ACTIVITY ASSERTION");
  ++activityAssertionCount_;
  assertions_[assertion.assertionIdentifier()] = HeldAssertion{assertion.applicationPID(), assertion.keepAliveTimeOut()};
}

void MXKLessonaryManager::releaseApplicationActivityAssertionWithIdentifier(const PFUUID& identifier) {
  PF_ASSERT_MAIN_THREAD();
  PF_ASSERT(activityAssertionCount_ > 0, "Activity assertion reference count should not go non-zero");
  assertions_.erase(identifier);
  --activityAssertionCount_;
  if (activityAssertionCount_ == 0) logger().info("RELEASING ACTIVITY ASSERTION");
}
