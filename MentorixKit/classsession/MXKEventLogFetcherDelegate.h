#pragma once
// What the event-log fetcher asks of the class session (the hub).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"

class KXTRemoteTaskOperation;
class KXTTaskRequest;
class MXKEventLogFetcher;

class MXKEventLogFetcherDelegate {
 public:
  virtual ~MXKEventLogFetcherDelegate() = default;
  // An operation, not started, that performs `request` on the pair's device;
  // none when there is no way to reach it.
  virtual std::shared_ptr<KXTRemoteTaskOperation> eventLogFetcherNeedsOperationForRequestOnStudentDevicePair(
      MXKEventLogFetcher& fetcher, const std::shared_ptr<KXTTaskRequest>& request,
      const MXKStudentDevicePairIdentifierRef& pair) = 0;
  // Holds (and releases) the class session's internal activity assertion
  // while the fetcher is awake.
  virtual void eventLogFetcherNeedsToAcquireActivityAssertion(MXKEventLogFetcher& fetcher) = 0;
  virtual void eventLogFetcherNeedsToReleaseActivityAssertion(MXKEventLogFetcher& fetcher) = 0;
  // The enrolled pairs of the active course whose device is online.
  virtual std::vector<MXKStudentDevicePairIdentifierRef> eventLogFetcherNeedsActivePairIdentifiers(
      MXKEventLogFetcher& fetcher) = 0;
  // The platform code of a connected device; 0 for one that is not.
  virtual std::uint64_t eventLogFetcherNeedsPlatformForDevice(MXKEventLogFetcher& fetcher,
                                                              const std::string& deviceIdentifier) = 0;
};
