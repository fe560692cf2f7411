#pragma once
// The daemon's class session hub. Main thread.

#include <cstdint>
#include <map>
#include <memory>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFUUID.h"

class MXKCourseCatalogController;
class MXKLessonaryManagerDelegate;
class MXKLessonaryManagerState;
class MXKApplicationActivityAssertion;

class MXKLessonaryManager : public PFObject {
 public:
  explicit MXKLessonaryManager(std::shared_ptr<MXKCourseCatalogController> catalogController);

  const std::shared_ptr<MXKCourseCatalogController>& catalogController() const { return catalogController_; }

  std::shared_ptr<MXKLessonaryManagerDelegate> delegate() const { return delegate_; }
  void setDelegate(std::shared_ptr<MXKLessonaryManagerDelegate> delegate) { delegate_ = std::move(delegate); }

  std::shared_ptr<MXKLessonaryManagerState> currentState() const;

  // Holds the daemon alive for an app.
  void acquireApplicationActivityAssertion(const MXKApplicationActivityAssertion& assertion);
  // Releasing more than was acquired is a programming error.
  void releaseApplicationActivityAssertionWithIdentifier(const PFUUID& identifier);
  std::int64_t activityAssertionCount() const { return activityAssertionCount_; }

 private:
  struct HeldAssertion {
    std::int32_t applicationPID;
    double keepAliveTimeOut;
  };
  std::shared_ptr<MXKCourseCatalogController> catalogController_;
  std::shared_ptr<MXKLessonaryManagerDelegate> delegate_;
  std::int64_t activityAssertionCount_ = 0;
  std::map<PFUUID, HeldAssertion> assertions_;
};
