#include "platform/lessonarykit/discovery/LSKClassSessionBeaconListener.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "platform/lessonarykit/discovery/LSKLessonaryServiceConstants.h"
#include "platform/lessonarykit/discovery/LSKNetServicesError.h"

LSKClassSessionBeaconListener::LSKClassSessionBeaconListener(std::shared_ptr<LSKDiscoveryBackend> backend)
    : backend_(backend ? std::move(backend) : LSKDiscoveryBackend::sharedBackend()) {
  PF_ASSERT_MAIN_THREAD();
}

LSKClassSessionBeaconListener::~LSKClassSessionBeaconListener() = default;

void LSKClassSessionBeaconListener::start() {
  PF_ASSERT_MAIN_THREAD();
  if (browser_) return;
  browser_ = std::make_shared<LSKNetServiceBrowser>(backend_);
  browser_->setDelegate(sharedAs<LSKClassSessionBeaconListener>());
  browser_->searchForServicesOfTypeInDomain(LSKClassSessionBeaconServiceType, "");
}

void LSKClassSessionBeaconListener::stop() {
  PF_ASSERT_MAIN_THREAD();
  if (browser_) browser_->stop();
  browser_.reset();
  for (auto& [_, service] : services_) service->stopMonitoring();
  services_.clear();
  beacons_.clear();
}

void LSKClassSessionBeaconListener::netServiceBrowserDidFindService(LSKNetServiceBrowser&,
                                                                    const std::shared_ptr<LSKNetService>& service, bool) {
  services_[service->name()] = service;
  service->setDelegate(sharedAs<LSKClassSessionBeaconListener>());
  service->startMonitoring();
}

void LSKClassSessionBeaconListener::netServiceBrowserDidRemoveService(LSKNetServiceBrowser&,
                                                                      const std::shared_ptr<LSKNetService>& service, bool) {
  service->stopMonitoring();
  services_.erase(service->name());
  lose(service->name());
}

void LSKClassSessionBeaconListener::netServiceBrowserDidNotSearch(LSKNetServiceBrowser&,
                                                                  const PFValue::Dictionary& errorDictionary) {
  browser_.reset();
  services_.clear();
  beacons_.clear();
  if (auto delegate = delegate_.lock())
    delegate->beaconListenerDidFail(*this, LSKNetServicesErrorFromDictionary(errorDictionary));
}

void LSKClassSessionBeaconListener::netServiceDidUpdateTXTRecordData(LSKNetService& service, const PFData& data) {
  if (!services_.count(service.name())) return;
  auto advertisement = LSKClassSessionBeaconAdvertisement::fromTXTRecordData(data);
  if (!advertisement) {
    lsk_discoveryLogger().error("Ignoring the record %{public}@: it is not a class-session beacon", service.name());
    return lose(service.name());
  }
  advertisement->sourceName = service.name();
  auto it = beacons_.find(service.name());
  if (it != beacons_.end() && it->second == *advertisement) return;
  beacons_[service.name()] = *advertisement;
  if (auto delegate = delegate_.lock()) delegate->beaconListenerDidObserveBeacon(*this, *advertisement);
}

void LSKClassSessionBeaconListener::netServiceDidNotResolve(LSKNetService& service,
                                                            const PFValue::Dictionary& errorDictionary) {
  lsk_discoveryLogger().error("Lost track of the beacon %{public}@: %{public}@", service.name(),
                 LSKNetServicesErrorFromDictionary(errorDictionary)->verboseDescription());
  lose(service.name());
}

void LSKClassSessionBeaconListener::lose(const std::string& name) {
  if (!beacons_.erase(name)) return;
  if (auto delegate = delegate_.lock()) delegate->beaconListenerDidLoseBeacon(*this, name);
}
