#pragma once
// Runs several remote tasks as one: starts them all (on the shared
// background queue), counts one progress unit per task (total = their
// number, completed = those ended) and ends, without a result, once every
// one has ended, whatever their outcome. Cancelling it cancels them and ends
// it with 404, and ends with 404 every task it had not started yet.
// Subclasses may look at each task as it ends.

#include <memory>
#include <vector>

#include "platform/kestrix/KXTOperation.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"

class KXTTaskClient;

class KXTBatchRemoteTaskOperation : public KXTOperation {
 public:
  explicit KXTBatchRemoteTaskOperation(std::vector<std::shared_ptr<KXTRemoteTaskOperation>> operations);
  // One remote task per request, prepared by `client`, in order.
  KXTBatchRemoteTaskOperation(const std::shared_ptr<KXTTaskClient>& client,
                              const std::vector<std::shared_ptr<KXTTaskRequest>>& requests);

  // In the order given.
  const std::vector<std::shared_ptr<KXTRemoteTaskOperation>>& remoteTaskOperations() const { return operations_; }

  // Its tasks are started and followed on the main thread.
  bool startsOnMainThread() const override { return true; }

 protected:
  void main() override;
  void didCancel() override;
  void cancelledBeforeStart() override;
  // Main thread, once per task, as it ends.
  virtual void remoteTaskOperationDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>&) {}

 private:
  void run();
  void endTasksNeverStarted();
  std::vector<std::shared_ptr<KXTRemoteTaskOperation>> operations_;
  std::size_t finished_ = 0;  // main thread
  bool tasksStarted_ = false;  // main thread
};
