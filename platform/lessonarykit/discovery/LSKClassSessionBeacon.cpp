/*
 * Keeps one DNS-SD record in step with the advertisement last asked for. The start methods and
 * setFlags() lead to advertise(), which changes the TXT data of a publishing service in place, or
 * puts up a new service when that is not possible. Failures, found at once or told later through
 * netServiceDidNotPublish(), pass through report() to the log and the weakly held delegate.
 */
#include "platform/lessonarykit/discovery/LSKClassSessionBeacon.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/lessonarykit/discovery/LSKLessonaryServiceConstants.h"
#include "platform/lessonarykit/discovery/LSKNetServicesError.h"

LSKClassSessionBeacon::LSKClassSessionBeacon(std::shared_ptr<LSKDiscoveryBackend> backend)
    : backend_(backend ? std::move(backend) : LSKDiscoveryBackend::sharedBackend()) {
  PF_ASSERT_MAIN_THREAD();
}

LSKClassSessionBeacon::~LSKClassSessionBeacon() {
  if (service_) service_->stop();
}

void LSKClassSessionBeacon::setFlags(std::uint16_t flags) {
  PF_ASSERT_MAIN_THREAD();
  if (flags == flags_) return;
  flags_ = flags;
  // Without an advertisement the flags are just stored, and the next start picks them up.
  if (!advertisement_) return;
  auto advertisement = *advertisement_;
  advertisement.flags = flags;
  advertise(std::move(advertisement));
}

void LSKClassSessionBeacon::startAdvertisingClassSessionWithIdentifier(const FWFControlSessionIdentifierRef& identifier) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(identifier != nullptr);
  advertise(LSKClassSessionBeaconAdvertisement::classSession(identifier->copy(), flags_));
}

void LSKClassSessionBeacon::startAdvertisingWithUUIDIPAddress(const PFUUID& UUID, std::uint32_t IPAddress) {
  PF_ASSERT_MAIN_THREAD();
  advertise(LSKClassSessionBeaconAdvertisement::invitation(UUID, IPAddress, flags_));
}

void LSKClassSessionBeacon::stopAdvertising() {
  PF_ASSERT_MAIN_THREAD();
  advertisement_.reset();
  if (service_) service_->stop();
  // With service_ empty, a late failure from the stopped service no longer matches in
  // netServiceDidNotPublish() and is not reported.
  service_.reset();
}

void LSKClassSessionBeacon::advertise(LSKClassSessionBeaconAdvertisement advertisement) {
  // Encoded before the move below, which leaves the parameter without its contents.
  const PFData data = advertisement.TXTRecordData();
  advertisement_ = std::move(advertisement);
  if (service_ && service_->isPublishing()) {
    PFErrorRef error;
    if (service_->setTXTRecordData(data, &error)) return;
    // The record could not be changed in place: put it up afresh.
    lsk_discoveryLogger().error("The beacon could not be changed in place: %{public}@", error->verboseDescription());
    service_->stop();
  }
  service_ = std::make_shared<LSKNetService>("", LSKClassSessionBeaconServiceType, "", 0, backend_);
  // Set before publishing, so that a failure finds its way to netServiceDidNotPublish().
  service_->setDelegate(sharedAs<LSKClassSessionBeacon>());
  PFErrorRef error;
  if (!service_->setTXTRecordData(data, &error)) {
    service_.reset();
    return report(error);
  }
  service_->publishWithOptions(0);
}

void LSKClassSessionBeacon::netServiceDidNotPublish(LSKNetService& service, const PFValue::Dictionary& errorDictionary) {
  if (service_.get() != &service) return;  // an earlier record
  // Dropped before the delegate hears of it, so that a start made from its callback builds a new
  // service. advertisement_ stays set, so a later flags change publishes again as well.
  service_.reset();
  report(LSKNetServicesErrorFromDictionary(errorDictionary));
}

void LSKClassSessionBeacon::report(const PFErrorRef& error) {
  lsk_discoveryLogger().error("The class-session beacon could not be advertised: %{public}@", error->verboseDescription());
  if (auto delegate = delegate_.lock()) delegate->classSessionBeaconDidFailToAdvertise(*this, error);
}
