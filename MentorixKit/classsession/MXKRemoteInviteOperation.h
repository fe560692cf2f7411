#pragma once
// Invites one student account to the running class over the relay: the
// hub's invitation operation runs on the shared background queue and this
// handler mirrors its progress and ends with its outcome (nothing for an
// accepted invitation). Cancelling cancels the invitation, which then ends
// the handler with the task framework's error 404.

#include <memory>
#include <string>

#include "MentorixKit/catalog/MXKCatalogTaskOperationBody.h"
#include "platform/kestrix/KXTOperation.h"

class MXKLessonaryManager;

class MXKRemoteInviteOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKRemoteInviteOperation)

 public:
  const KXTOperationRef& underlyingInviteOperation() const { return underlyingInviteOperation_; }
  std::shared_ptr<MXKLessonaryManager> lessonaryManager() const;

 protected:
  void didCancel() override;

 private:
  void inviteStudentWithVorelID(const std::string& vorelID);
  void underlyingInviteOperationDidProgress(const KXTOperationRef& operation);
  void underlyingInviteOperationDidFinish(const KXTOperationRef& operation);

  KXTOperationRef underlyingInviteOperation_;
};
