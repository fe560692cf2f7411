/*
 * Builds the callback that turns bundle identifiers into application descriptors for one platform
 * and has the shared cache fetch them from the named device.
 */
#include "MentorixKit/daemon/MXKEventLogApplicationCacheWarmer.h"

#include "MentorixKit/apps_sharing/MXKApplicationSource.h"
#include "MentorixKit/apps_sharing/MXKInstalledApplicationCache.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"

MXKEventLogFetcher::ApplicationCacheWarmer mxk_eventLogApplicationCacheWarmer() {
  return [proxy = std::shared_ptr<MXKMentorixDaemonProxy>()](const std::vector<std::string>& bundleIdentifiers,
                                                            std::uint64_t platform,
                                                            const std::string& deviceIdentifier) mutable {
    if (bundleIdentifiers.empty() || deviceIdentifier.empty()) return;
    // Made by the first call that has something to fetch and kept in the closure, which is mutable
    // for this reason; later calls reuse it.
    if (!proxy) proxy = MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(std::nullopt, true);
    std::vector<MXKApplicationDescriptorRef> descriptors;
    descriptors.reserve(bundleIdentifiers.size());
    for (const auto& identifier : bundleIdentifiers)
      descriptors.push_back(MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform(identifier, platform));
    // Nobody waits for the outcome: the completion accepts whatever it is given and does nothing.
    MXKInstalledApplicationCache::sharedCache()->fetchAppsWithDescriptors(
        descriptors, proxy, MXKApplicationSource::degenerateSourceWithDeviceIdentifier(deviceIdentifier),
        [](auto&&...) {});
  };
}
