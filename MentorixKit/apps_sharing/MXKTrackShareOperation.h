#pragma once
// Follows one student-device pair of the running share for the app: it
// finds the share by the request's UUID, passes the pair's notifications
// on, and ends when the share ends for the pair (with the pair's error or
// with success). It and the share hold each other weakly. Main thread.

#include <memory>

#include "MentorixKit/apps_sharing/MXKShareOperationClassMemberObserving.h"
#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"

class MXKLessonaryManager;
class MXKShareOperation;

class MXKTrackShareOperation : public MXKMentorixTaskOperation, public MXKShareOperationClassMemberObserving {
 public:
  explicit MXKTrackShareOperation(std::shared_ptr<KXTTaskRequest> request)
      : MXKMentorixTaskOperation(std::move(request)) {}

  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);
  // The hub whose current share is followed; the daemon's when not set.
  void setLessonaryManager(std::shared_ptr<MXKLessonaryManager> manager) { manager_ = std::move(manager); }

  std::shared_ptr<MXKShareOperation> currentShareOperation() const { return share_.lock(); }
  const MXKStudentDevicePairIdentifierRef& studentDevicePairIdentifier() const { return pair_; }
  // Yes for no pair (the whole share) and for a pair equal to its own.
  bool isAffectedBy(const MXKStudentDevicePairIdentifierRef& pair) const;

  void studentDevicePairIdentifierDidReceiveNotificationWithUserInfo(const MXKStudentDevicePairIdentifierRef& pair,
                                                                    const std::string& name,
                                                                    const PFValue::Dictionary& userInfo) override;
  void studentDevicePairIdentifierDidEndWithError(const MXKStudentDevicePairIdentifierRef& pair,
                                                  const PFErrorRef& error) override;

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
  void didCancel() override;
  void operationWillFinish() override;

 private:
  void cleanup();
  std::shared_ptr<MXKLessonaryManager> manager_;
  std::weak_ptr<MXKShareOperation> share_;
  MXKStudentDevicePairIdentifierRef pair_;
  bool observing_ = false;
};
