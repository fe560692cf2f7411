#pragma once
// One check of one class for expired credentials: asks the daemon for the
// class's expiration; when the teacher's authorization or some students
// have expired, has the delegate show it and, once the teacher acknowledged
// it, removes the expired students from the class (when it can be changed).
// Ends with no result, or the daemon's error. A class the daemon gives no
// entry for has nothing expired. Main thread for its steps; main() and
// cancel() may run on any thread.

#include <functional>
#include <memory>

#include "platform/kestrix/KXTOperation.h"

class KXTRemoteTaskOperation;
class LSKRequestPerformingProtocol;
class MXKCourse;
class MXKCourseExpiration;
class LVMCourseExpirationInteraction;

class LVMCourseExpirationInteractionDelegate {
 public:
  virtual ~LVMCourseExpirationInteractionDelegate() = default;
  // Show the expiration; call `acknowledgementHandler` once the teacher has
  // acknowledged it.
  virtual void interactionDidRequestToPresentExpirationAcknowledgementHandler(
      LVMCourseExpirationInteraction& interaction, const std::shared_ptr<MXKCourseExpiration>& expiration,
      std::function<void()> acknowledgementHandler) = 0;
  // Take the shown expiration away (the check was cancelled).
  virtual void interactionDidRequestToDismissExpiration(LVMCourseExpirationInteraction& interaction,
                                                        const std::shared_ptr<MXKCourseExpiration>& expiration) = 0;
};

class LVMCourseExpirationInteraction : public KXTOperation {
 public:
  LVMCourseExpirationInteraction(std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy,
                                 const std::shared_ptr<LVMCourseExpirationInteractionDelegate>& delegate,
                                 std::shared_ptr<MXKCourse> course);
  ~LVMCourseExpirationInteraction() override;
  std::string className() const override { return "LVMCourseExpirationInteraction"; }

  const std::shared_ptr<MXKCourse>& course() const { return course_; }
  void setCourse(std::shared_ptr<MXKCourse> course) { course_ = std::move(course); }
  const std::shared_ptr<LSKRequestPerformingProtocol>& daemonProxy() const { return daemonProxy_; }
  void setDaemonProxy(std::shared_ptr<LSKRequestPerformingProtocol> proxy) { daemonProxy_ = std::move(proxy); }
  std::shared_ptr<LVMCourseExpirationInteractionDelegate> delegate() const { return delegate_.lock(); }
  const std::shared_ptr<MXKCourseExpiration>& expiration() const { return expiration_; }
  bool isPrompting() const { return prompting_; }

 protected:
  void main() override;
  void didCancel() override;

 private:
  void run();
  void fetchDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void expirationWasAcknowledged();
  void updateCourse();
  void deleteDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void cancelOnMainThread();
  std::shared_ptr<KXTRemoteTaskOperation> start(std::shared_ptr<class KXTTaskRequest> request,
                                                void (LVMCourseExpirationInteraction::*target)(
                                                    const std::shared_ptr<KXTOperation>&));

  std::shared_ptr<KXTRemoteTaskOperation> deleteStudentsOperation_;
  std::shared_ptr<KXTRemoteTaskOperation> fetchExpirationsOperation_;
  std::shared_ptr<MXKCourseExpiration> expiration_;
  bool prompting_ = false;
  std::shared_ptr<MXKCourse> course_;
  std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy_;
  std::weak_ptr<LVMCourseExpirationInteractionDelegate> delegate_;
};
