#pragma once
// The records of some of this computer's apps from the local student daemon,
// made for this process's platform and locale with sized icons. Ends with an
// MXKLocalApplicationRecords (an info without a record is left out) or
// with the daemon's error; a result of another class is logged and fails
// it (error 41 naming both classes).

#include <memory>
#include <utility>
#include <vector>

#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/apps_sharing/MXKLocalApplicationMetadataProvider.h"
#include "platform/kestrix/KXTOperation.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

class MXKLocalApplicationRecords : public PFObject {
 public:
  using Entries = std::vector<std::pair<MXKApplicationInfoRef, MXKApplicationRef>>;
  explicit MXKLocalApplicationRecords(Entries entries) : entries_(std::move(entries)) {}
  const Entries& entries() const { return entries_; }

 private:
  Entries entries_;
};

class MXKFetchLocalApplicationsOperation : public KXTOperation {
 public:
  MXKFetchLocalApplicationsOperation(std::vector<MXKApplicationInfoRef> applicationInfos,
                                     std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer);

  const std::vector<MXKApplicationInfoRef>& applicationInfos() const { return applicationInfos_; }
  const std::shared_ptr<KXTRemoteTaskOperation>& internalOperation() const { return internalOperation_; }
  bool startsOnMainThread() const override { return true; }

 protected:
  void main() override;
  void didCancel() override;

 private:
  void run();
  void internalOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);

  std::vector<MXKApplicationInfoRef> applicationInfos_;
  std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer_;
  std::shared_ptr<KXTRemoteTaskOperation> internalOperation_;
};
