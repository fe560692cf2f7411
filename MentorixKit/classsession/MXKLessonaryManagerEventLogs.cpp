// The hub's answers to the event-log fetcher's questions (the store and the
// fetcher themselves are MXKClassSessionEventLogs).
#include "MentorixKit/classsession/MXKDeviceConnectionManager.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/classsession/MXKStudentDeviceManager.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/values/MXKDevice.h"
#include "MentorixKit/core/values/MXKLSKDeviceAdditions.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"

std::shared_ptr<KXTRemoteTaskOperation> MXKLessonaryManager::eventLogFetcherNeedsOperationForRequestOnStudentDevicePair(
    MXKEventLogFetcher&, const std::shared_ptr<KXTTaskRequest>& request, const PairRef& pair) {
  return taskOperationToPerformRequestOnStudentDevicePair(request, pair);
}

// Fetching counts as the hub's own work: it shares the counter of the other internal assertions
// and holds off idling, which would disconnect the local-network devices being asked.
void MXKLessonaryManager::eventLogFetcherNeedsToAcquireActivityAssertion(MXKEventLogFetcher&) {
  acquireInternalActivityAssertion();
}

void MXKLessonaryManager::eventLogFetcherNeedsToReleaseActivityAssertion(MXKEventLogFetcher&) {
  PFErrorRef error;
  // A refused release leaves the counter as it was. It is only logged, as this callback returns
  // nothing to the fetcher.
  if (!releaseInternalActivityAssertion(&error))
    mxk_lessonaryGeneral().error("Event log fetcher released an activity assertion it did not hold: %{public}@",
                                 PFVerboseDescription(error));
}

std::vector<MXKLessonaryManager::PairRef> MXKLessonaryManager::eventLogFetcherNeedsActivePairIdentifiers(
    MXKEventLogFetcher&) {
  std::vector<PairRef> active;
  if (!studentDeviceManager_) return active;
  // Pairs without a device identifier, or whose device has no online connection, are left out,
  // since there would be no connection to carry a request to them.
  for (const auto& pair : studentDeviceManager_->studentDevicePairs())
    if (pair && pair->deviceIdentifier() && onlineConnectionManagerForDeviceIdentifier(*pair->deviceIdentifier()))
      active.push_back(pair);
  return active;
}

std::uint64_t MXKLessonaryManager::eventLogFetcherNeedsPlatformForDevice(MXKEventLogFetcher&,
                                                                         const std::string& deviceIdentifier) {
  auto manager = onlineConnectionManagerForDeviceIdentifier(deviceIdentifier);
  const auto& device = manager ? manager->device() : nullptr;
  if (!device) return 0;
  const std::int64_t platform = mxk_platform(*device);
  // 0 also answers for a device that is not online. Negative platforms are folded into it, because
  // the cast would turn -1 into 18446744073709551615.
  return platform > 0 ? static_cast<std::uint64_t>(platform) : 0;
}
