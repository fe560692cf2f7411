#pragma once
// The record of one app from one device, through the installed-application
// cache: ends with the record, or with the cache's error, or with
// LessonaryKit's code 12 (the descriptor's string form under
// "kLSKItemNameErrorKey") when the device brought none.

#include <memory>

#include "MentorixKit/apps_sharing/MXKApplicationDescriptor.h"
#include "MentorixKit/apps_sharing/MXKApplicationSource.h"
#include "MentorixKit/apps_sharing/MXKInstalledApplicationCache.h"
#include "platform/kestrix/KXTOperation.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

class MXKFetchApplicationOperation : public KXTOperation {
 public:
  // `cache` is the shared cache unless given.
  MXKFetchApplicationOperation(MXKApplicationDescriptorRef descriptor,
                               std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy, MXKApplicationSourceRef source,
                               std::shared_ptr<MXKInstalledApplicationCache> cache = nullptr);

  const MXKApplicationDescriptorRef& descriptor() const { return descriptor_; }
  const MXKApplicationSourceRef& source() const { return source_; }
  bool startsOnMainThread() const override { return true; }

  // What a fetch's answer means for the descriptor.
  static PFErrorRef errorForApplicationDescriptorError(const MXKApplicationRef& application,
                                                       const MXKApplicationDescriptorRef& descriptor,
                                                       const PFErrorRef& error);

 protected:
  void main() override;

 private:
  MXKApplicationDescriptorRef descriptor_;
  std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy_;
  MXKApplicationSourceRef source_;
  std::shared_ptr<MXKInstalledApplicationCache> cache_;
};

// The records of several apps from one device: one MXKFetchApplicationOperation
// each on the shared background queue; ends (never with an error) with the
// records that came, in descriptor order, each failure logged.
class MXKFetchApplicationsOperation : public KXTOperation {
 public:
  MXKFetchApplicationsOperation(std::vector<MXKApplicationDescriptorRef> descriptors,
                                std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy,
                                MXKApplicationSourceRef source,
                                std::shared_ptr<MXKInstalledApplicationCache> cache = nullptr);

  const std::vector<MXKApplicationDescriptorRef>& descriptors() const { return descriptors_; }
  const MXKApplicationSourceRef& source() const { return source_; }
  // The result object's records.
  static std::vector<MXKApplicationRef> applicationsOfResultObject(const std::shared_ptr<PFObject>& resultObject);

 protected:
  void main() override;

 private:
  void fetchApplicationOperationDidFailDescriptor(const std::shared_ptr<KXTOperation>& operation,
                                                  const MXKApplicationDescriptorRef& descriptor) const;

  std::vector<MXKApplicationDescriptorRef> descriptors_;
  std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy_;
  MXKApplicationSourceRef source_;
  std::shared_ptr<MXKInstalledApplicationCache> cache_;
};

// The result object of MXKFetchApplicationsOperation.
class MXKApplicationList : public PFObject {
 public:
  explicit MXKApplicationList(std::vector<MXKApplicationRef> applications) : applications_(std::move(applications)) {}
  const std::vector<MXKApplicationRef>& applications() const { return applications_; }

 private:
  std::vector<MXKApplicationRef> applications_;
};
