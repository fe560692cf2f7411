#pragma once
// Fetches the records of some apps of one platform from one device: the
// bundle identifiers are cut into chunks, one fetch-applications request per
// chunk goes to the device (wrapped in an MXKRemoteDeviceRequest for the
// source's device, through the request performer, normally the teacher
// daemon's proxy) on the queue the owner gives, and what comes back streams
// to the handler chunk by chunk: the records, and every app that did not
// come, with the chunk's error or code 109. Only records of identifiers that
// were asked for are kept. The operation ends with an error only when it is
// cancelled (404); it holds its handler until it ends.

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "MentorixKit/apps_sharing/MXKApplicationSource.h"
#include "MentorixKit/apps_sharing/MXKApplicationStreamHandler.h"
#include "platform/kestrix/KXTOperation.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

class MXKFetchUncachedApplicationsOperation : public KXTOperation {
 public:
  // A chunk size of 0 is a programming error.
  MXKFetchUncachedApplicationsOperation(std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy,
                                        MXKApplicationSourceRef source, std::vector<std::string> bundleIdentifiers,
                                        std::uint64_t platform,
                                        std::shared_ptr<MXKApplicationStreamHandler> applicationHandler,
                                        std::size_t chunkSize, std::shared_ptr<KXTOperationQueue> fetchQueue);

  const MXKApplicationSourceRef& source() const { return source_; }
  const std::vector<std::string>& bundleIdentifiers() const { return bundleIdentifiers_; }
  std::uint64_t platform() const { return platform_; }
  std::size_t chunkSize() const { return chunkSize_; }
  std::shared_ptr<MXKApplicationStreamHandler> applicationHandler() const { return applicationHandler_; }
  std::size_t remainingSuboperationCount() const { return remainingSuboperations_.size(); }

  bool startsOnMainThread() const override { return true; }

 protected:
  void main() override;
  void didCancel() override;
  void operationWillFinish() override;

 private:
  void run();
  void suboperationDidFinish(const std::shared_ptr<KXTOperation>& suboperation);
  void processFinishedSuboperation(const std::shared_ptr<KXTRemoteTaskOperation>& suboperation);
  void finishIfNeeded();
  std::vector<MXKApplicationDescriptorRef> descriptorsForOperation(const KXTRemoteTaskOperation& operation) const;

  std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy_;
  MXKApplicationSourceRef source_;
  std::vector<std::string> bundleIdentifiers_;
  std::uint64_t platform_;
  std::shared_ptr<MXKApplicationStreamHandler> applicationHandler_;
  std::size_t chunkSize_;
  std::shared_ptr<KXTOperationQueue> fetchQueue_;
  std::set<std::shared_ptr<KXTRemoteTaskOperation>> remainingSuboperations_;
};
