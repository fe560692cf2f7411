/*
 * Advertises one class session on the local network in two ways: as net services, one per
 * configured port, and through a beacon. A new session identifier replaces the services and
 * refreshes the beacon, while the other settings touch only the beacon. Each effective change ends
 * in updateSessionBeacon, which stops the beacon, shows the session, or starts alternating between
 * invitation and session. That alternation is a chain of one-shot timers, each toggle arming the
 * next. Accepted connections and publishing failures go on to the delegate, and the latest errors
 * are kept for the state dictionary.
 */
#include "MentorixKit/classsession/MXKLocalNetworkClassSessionAdvertiser.h"

#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKRemoteConnectionSocketOptionsAdditions.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTRemoteConnection.h"
#include "platform/lessonarykit/discovery/LSKLessonaryServiceConstants.h"
#include "platform/lessonarykit/discovery/LSKNetServicesError.h"

namespace {

// Two nulls count as the same session and a null never equals a real one, so clearing an
// identifier that is already clear changes nothing.
bool sameSession(const FWFControlSessionIdentifierRef& a, const FWFControlSessionIdentifierRef& b) {
  if (!a || !b) return !a && !b;
  return a->isEqual(*b);
}
}  // namespace

MXKLocalNetworkClassSessionAdvertiser::MXKLocalNetworkClassSessionAdvertiser()
    : MXKLocalNetworkClassSessionAdvertiser(LSKClassSessionServiceType) {}

// An empty port list falls back to the one default port, so at least one service is made for a
// session. The UUID constant has to parse, since the result is dereferenced unchecked.
MXKLocalNetworkClassSessionAdvertiser::MXKLocalNetworkClassSessionAdvertiser(std::string serviceType,
                                                                             Configuration configuration)
    : serviceType_(std::move(serviceType)),
      portNumbers_(configuration.portNumbers.empty() ? std::vector<std::uint16_t>{LSKLessonaryServicePortNumberV2}
                                                     : std::move(configuration.portNumbers)),
      backend_(std::move(configuration.backend)),
      timers_(std::move(configuration.timers)),
      beacon_(std::make_shared<LSKClassSessionBeacon>(backend_)),
      invitationBeaconUUID_(*PFUUID::fromString(LSKLessonaryServiceInvitationBeaconUUIDString)),
      lastToggleTime_(PFRunLoop::main().now()) {}

MXKLocalNetworkClassSessionAdvertiser::~MXKLocalNetworkClassSessionAdvertiser() {
  cancelPendingToggle();
  for (const auto& service : netServices_) {
    // The delegate is detached before the stop, so that stopping a service does not call back into
    // an object being destroyed.
    service->setDelegate({});
    service->stop();
  }
  beacon_->stopAdvertising();
}

// Looked up on first use, so an advertiser given its own timers does not ask the platform
// primitives for them.
LSKTimerPrimitives& MXKLocalNetworkClassSessionAdvertiser::timers() {
  if (!timers_) timers_ = MXK::P()->timer();
  return *timers_;
}

// --- Settings ---

void MXKLocalNetworkClassSessionAdvertiser::setClassSessionIdentifier(const FWFControlSessionIdentifierRef& identifier) {
  PF_ASSERT_MAIN_THREAD();
  // Services, beacon and timer reach this object through weakAs, which needs a shared owner.
  // Without one their callbacks would have nothing to lock.
  PF_ASSERT(!weak_from_this().expired(), "%@: the advertiser must be held by a shared pointer", __func__);
  if (sameSession(identifier, classSessionIdentifier_)) return;
  // A copy is kept, so the later comparison with a new identifier does not depend on what the
  // caller does with its own object.
  classSessionIdentifier_ = identifier ? identifier->copy() : nullptr;
  // The old services must be stopped first: startNetServices overwrites netServices_ and would
  // drop them without a stop. A null identifier ends here with no services.
  stopNetServices();
  if (classSessionIdentifier_) startNetServices();
  updateSessionBeacon();
}

void MXKLocalNetworkClassSessionAdvertiser::setIncludeNearbyStudents(bool include) {
  PF_ASSERT_MAIN_THREAD();
  if (include == includeNearbyStudents_) return;
  includeNearbyStudents_ = include;
  // The flag is stored on the beacon before the update, so the restarted advertisement goes out
  // with the new value. The update also restarts a running alternation at the invitation.
  setFlag(MXKClassSessionBeaconFlagIncludesNearbyStudents, include);
  updateSessionBeacon();
}

void MXKLocalNetworkClassSessionAdvertiser::setBroadcastsInvitationBeacon(bool broadcasts) {
  PF_ASSERT_MAIN_THREAD();
  if (broadcasts == broadcastsInvitationBeacon_) return;
  broadcastsInvitationBeacon_ = broadcasts;
  updateSessionBeacon();
}

void MXKLocalNetworkClassSessionAdvertiser::setIsIdle(bool idle) {
  if (idle == isIdle_) return;
  isIdle_ = idle;
  setFlag(MXKClassSessionBeaconFlagIsIdle, idle);
  updateSessionBeacon();
}

void MXKLocalNetworkClassSessionAdvertiser::setFlag(std::uint16_t flag, bool on) {
  const std::uint16_t flags = beacon_->flags();
  // Only the given bit changes: flags 3 with flag 2 turned off become 1, and turning it on again
  // gives 3. The cast is needed because the operators widen to int.
  beacon_->setFlags(static_cast<std::uint16_t>(on ? (flags | flag) : (flags & ~flag)));
}

// --- Services ---

std::vector<std::shared_ptr<LSKNetService>> MXKLocalNetworkClassSessionAdvertiser::makeNetServices() const {
  std::vector<std::shared_ptr<LSKNetService>> services;
  for (std::uint16_t port : portNumbers_) {
    services.push_back(std::make_shared<LSKNetService>("", serviceType_, "", port, backend_));
  }
  return services;
}

void MXKLocalNetworkClassSessionAdvertiser::startNetServices() {
  netServices_ = makeNetServices();
  // Cleared for each new set of services, so the state dictionary does not show a failure from an
  // earlier session.
  publishError_ = nullptr;
  auto self = weakAs<MXKLocalNetworkClassSessionAdvertiser>();
  for (const auto& service : netServices_) {
    // Set before publishing, so that an early failure or connection already finds its receiver.
    service->setDelegate(self);
    // Another daemon on this computer (another home) may hold the port:
    // the class is then served on a free one, which its service advertises.
    service->publishWithOptions(LSKNetServiceListenForConnections | LSKNetServiceListenOnFreePortWhenTaken);
  }
}

void MXKLocalNetworkClassSessionAdvertiser::stopNetServices() {
  for (const auto& service : netServices_) {
    service->setDelegate({});
    service->stop();
  }
  netServices_.clear();
}

void MXKLocalNetworkClassSessionAdvertiser::netServiceDidAcceptConnection(LSKNetService& service,
                                                                          std::shared_ptr<KXTRemoteConnection> connection) {
  if (!connection) return;
  // The options must be in place before the delegate sees the connection. If they cannot be set,
  // the connection is closed and the delegate hears nothing of it.
  if (!connection->setSocketOptions(mxk_mentorixSocketOptions())) {
    mxk_lessonaryGeneral().error("%{public}@: could not set the socket options of %{public}@ from %{public}@; closing it", this,
                   connection->name(), &service);
    connection->close();
    return;
  }
  if (auto delegate = delegate_.lock()) delegate->sessionAdvertiserDidAcceptConnection(*this, connection);
}

void MXKLocalNetworkClassSessionAdvertiser::netServiceDidNotPublish(LSKNetService& service,
                                                                    const PFValue::Dictionary& errorDictionary) {
  auto error = LSKNetServicesErrorFromDictionary(errorDictionary);
  // Stored before the delegate is told, so a state dictionary read from the callback includes it.
  // The other services are left running, and with several ports a later failure replaces this one.
  publishError_ = error;
  mxk_lessonaryGeneral().error("%{public}@: failed to publish %{public}@: %{public}@", this, &service, error->verboseDescription());
  if (auto delegate = delegate_.lock()) delegate->sessionAdvertiserFailedToStartWithError(*this, error);
}

void MXKLocalNetworkClassSessionAdvertiser::classSessionBeaconDidFailToAdvertise(LSKClassSessionBeacon&,
                                                                                 const PFErrorRef& error) {
  // Unlike a publishing failure, this is only logged and kept for the state dictionary; the
  // delegate is not told.
  beaconError_ = error;
  mxk_lessonaryGeneral().error("%{public}@: the class-session beacon failed: %{public}@", this, PFVerboseDescription(error));
}

// --- Beacon ---

void MXKLocalNetworkClassSessionAdvertiser::cancelPendingToggle() {
  if (pendingToggle_) pendingToggle_->cancel();
  pendingToggle_ = nullptr;
}

void MXKLocalNetworkClassSessionAdvertiser::scheduleToggle(bool showInvitation) {
  // At most one toggle is pending, so a newly scheduled one replaces the old instead of starting a
  // second alternation.
  cancelPendingToggle();
  // A weak reference keeps the timer from extending the advertiser's life; a toggle that fires
  // after its end does nothing.
  std::weak_ptr<MXKLocalNetworkClassSessionAdvertiser> weak = weakAs<MXKLocalNetworkClassSessionAdvertiser>();
  pendingToggle_ = timers().scheduleTimerWithIdentifierTimeIntervalFireHandler(
      "MXKLocalNetworkClassSessionAdvertiser.toggleBeacon", kToggleInterval, [weak, showInvitation] {
        if (auto self = weak.lock()) self->toggleBeacon(showInvitation);
      });
}

void MXKLocalNetworkClassSessionAdvertiser::updateSessionBeacon() {
  // Cancelled before any branch, since a toggle left from the previous settings could overwrite
  // what is chosen below.
  cancelPendingToggle();
  // Done here, once, because weakAs cannot work in the constructor, where no shared pointer owns
  // the object yet.
  if (!beaconDelegateSet_) {
    beacon_->setDelegate(weakAs<MXKLocalNetworkClassSessionAdvertiser>());
    beaconDelegateSet_ = true;
  }
  if (!classSessionIdentifier_) {
    beacon_->stopAdvertising();
    return;
  }
  if (!broadcastsInvitationBeacon_) {
    beacon_->startAdvertisingClassSessionWithIdentifier(classSessionIdentifier_);
    return;
  }
  beacon_->startAdvertisingWithUUIDIPAddress(invitationBeaconUUID_, classSessionIdentifier_->leaderIP());
  // The invitation is already showing, so the first toggle switches to the session, the next back
  // to the invitation, and so on.
  scheduleToggle(false);
}

void MXKLocalNetworkClassSessionAdvertiser::toggleBeacon(bool showInvitation) {
  // This timer has fired, so it is forgotten before scheduleToggle looks for one to cancel.
  pendingToggle_ = nullptr;
  if (!classSessionIdentifier_ || !broadcastsInvitationBeacon_) return;
  const double now = PFRunLoop::main().now();
  const double interval = now - lastToggleTime_;
  // A toggle that comes too early is put off by a full interval, not by the remainder. If the
  // interval were 10 and the last toggle at 100, one firing at 104 would be retried at about 114.
  // It keeps the same showInvitation, so no phase is skipped.
  if (interval < kToggleInterval) {
    mxk_lessonaryGeneral().info("TOGGLE BEACON: not toggling because time interval was too short %{public}@", PFValue(interval));
    scheduleToggle(showInvitation);
    return;
  }
  // Only completed toggles move this time; a beacon restarted by updateSessionBeacon does not
  // count.
  lastToggleTime_ = now;
  if (showInvitation) {
    beacon_->startAdvertisingWithUUIDIPAddress(invitationBeaconUUID_, classSessionIdentifier_->leaderIP());
  } else {
    beacon_->startAdvertisingClassSessionWithIdentifier(classSessionIdentifier_);
  }
  scheduleToggle(!showInvitation);
}

PFValue::Dictionary MXKLocalNetworkClassSessionAdvertiser::stateDictionary() const {
  PFValue::Array services;
  for (const auto& service : netServices_) {
    services.emplace_back(PFValue::Dictionary{{"Name", PFValue(service->name())},
                                              {"Port", PFValue(static_cast<std::int64_t>(service->port()))},
                                              {"Published", PFValue(service->isPublished())}});
  }
  PFValue::Dictionary state{
      {"ServiceType", PFValue(serviceType_)},
      {"Advertising", PFValue(isAdvertising())},
      {"Services", PFValue(std::move(services))},
      {"BeaconFlags", PFValue(static_cast<std::int64_t>(beacon_->flags()))},
      {"BroadcastsInvitationBeacon", PFValue(broadcastsInvitationBeacon_)},
  };
  // The identifier and error keys are left out when there is nothing to report, so readers must
  // allow for their absence.
  if (classSessionIdentifier_) state["ClassSessionIdentifier"] = PFValue(classSessionIdentifier_->stringValue());
  if (publishError_) state["PublishError"] = PFValue(publishError_->verboseDescription());
  if (beaconError_) state["BeaconError"] = PFValue(beaconError_->verboseDescription());
  return state;
}
