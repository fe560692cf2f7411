#pragma once
// Writes the records a fetch streams in into its cache, unless the cache
// holds a strictly better one; failures are only logged. Holds the cache
// (the fetch holds the ingestor until it ends). Main thread.

#include <memory>

#include "MentorixKit/apps_sharing/MXKApplicationStreamHandler.h"

class MXKInstalledApplicationCache;

class MXKStreamingApplicationIngestor : public MXKApplicationStreamHandler {
 public:
  explicit MXKStreamingApplicationIngestor(std::shared_ptr<MXKInstalledApplicationCache> targetCache)
      : targetCache_(std::move(targetCache)) {}

  const std::shared_ptr<MXKInstalledApplicationCache>& targetCache() const { return targetCache_; }

  void receiveApplications(const std::vector<MXKApplicationRef>& applications) override;
  void failedToReceiveApplicationWithDescriptorError(const MXKApplicationDescriptorRef& descriptor,
                                                     const PFErrorRef& error) override;
  // YES when the cache holds no record of the app or none better than `application`.
  bool cacheContainsInferiorVersionOfApp(const MXKApplicationRef& application) const;

 private:
  std::shared_ptr<MXKInstalledApplicationCache> targetCache_;
};
