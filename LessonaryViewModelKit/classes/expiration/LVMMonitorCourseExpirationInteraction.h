#pragma once
// Checks one class for expired credentials at once and then once a day (a
// repeating timer on the main run loop's clock) for as long as it runs,
// one LVMCourseExpirationInteraction per check. Ends only when cancelled
// (error 404) or when a check fails (its error). Main thread for its steps;
// main() and cancel() may run on any thread.

#include <memory>

#include "platform/foundation/PFCancelable.h"
#include "platform/kestrix/KXTOperation.h"

class LSKRequestPerformingProtocol;
class MXKCourse;
class LVMCourseExpirationInteraction;
class LVMCourseExpirationInteractionDelegate;

class LVMMonitorCourseExpirationInteraction : public KXTOperation {
 public:
  LVMMonitorCourseExpirationInteraction(std::shared_ptr<LSKRequestPerformingProtocol> mentorixDaemonProxy,
                                        std::shared_ptr<LVMCourseExpirationInteractionDelegate> delegate,
                                        std::shared_ptr<MXKCourse> course);
  std::string className() const override { return "LVMMonitorCourseExpirationInteraction"; }

  const std::shared_ptr<MXKCourse>& course() const { return course_; }
  const std::shared_ptr<LSKRequestPerformingProtocol>& daemonProxy() const { return daemonProxy_; }
  const std::shared_ptr<LVMCourseExpirationInteractionDelegate>& expirationInteractionDelegate() const {
    return delegate_;
  }
  const std::shared_ptr<LVMCourseExpirationInteraction>& currentInteraction() const { return currentInteraction_; }
  bool hasExpirationCheckTimer() const { return expirationCheckTimer_ != nullptr; }

 protected:
  void main() override;
  void didCancel() override;

 private:
  void check();
  void scheduleNextCheck();
  void interactionDidFinish(const std::shared_ptr<KXTOperation>& interaction);
  void stopTimer();

  std::shared_ptr<LVMCourseExpirationInteraction> currentInteraction_;
  std::shared_ptr<MXKCourse> course_;
  std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy_;
  std::shared_ptr<LVMCourseExpirationInteractionDelegate> delegate_;
  PFCancelableRef expirationCheckTimer_;
};
