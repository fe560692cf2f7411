#pragma once
// The client side of one task: runs its request on the far side of a task
// client's connection. Started (by a queue) it sends the request; it ends
// with the far side's result or error, with 503 when the connection is lost
// or was never there, and with 404 at once when cancelled (the far side is
// told to cancel too).

#include <memory>
#include <string>

#include "platform/foundation/PFUUID.h"
#include "platform/foundation/PFValue.h"
#include "platform/kestrix/KXTOperation.h"
#include "platform/kestrix/KXTTaskOperationNotificationDelegate.h"
#include "platform/kestrix/KXTTaskRequest.h"

class KXTTaskClient;

class KXTRemoteTaskOperation : public KXTOperation {
 public:
  KXTRemoteTaskOperation(std::shared_ptr<KXTTaskRequest> request, std::weak_ptr<KXTTaskClient> client);
  // One that fails with `clientError` as soon as it starts.
  KXTRemoteTaskOperation(std::shared_ptr<KXTTaskRequest> request, PFErrorRef clientError);

  static std::shared_ptr<KXTRemoteTaskOperation> invalidRemoteTaskWithRequest(std::shared_ptr<KXTTaskRequest> request,
                                                                              PFErrorRef error);

  const std::shared_ptr<KXTTaskRequest>& request() const { return request_; }
  const PFUUID& UUID() const { return UUID_; }

  // It only sends the request, which happens on the main thread.
  bool startsOnMainThread() const override { return true; }

  std::shared_ptr<KXTTaskOperationNotificationDelegate> notificationDelegate() const { return notificationDelegate_.lock(); }
  void setNotificationDelegate(std::weak_ptr<KXTTaskOperationNotificationDelegate> delegate) {
    notificationDelegate_ = std::move(delegate);
  }

  // A notification into the running task on the far side. Any thread; dropped
  // unless the task is running.
  void postNotificationWithName(const std::string& name, const PFValue::Dictionary& userInfo = {});

  std::string description() const override;

 protected:
  void main() override;
  void didCancel() override;

 private:
  friend class KXTTaskClient;
  void run();
  std::shared_ptr<KXTTaskRequest> request_;
  std::weak_ptr<KXTTaskClient> client_;
  PFErrorRef clientError_;
  PFUUID UUID_;
  std::weak_ptr<KXTTaskOperationNotificationDelegate> notificationDelegate_;
  bool sent_ = false;  // main thread
};

using KXTRemoteTaskOperationRef = std::shared_ptr<KXTRemoteTaskOperation>;
