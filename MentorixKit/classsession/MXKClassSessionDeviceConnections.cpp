/*
 * Takes student devices from an accepted local-network connection or a relay client to a place in
 * the class, and out again. A local connection is secured as a connecting transport first; then it
 * gets a connection manager, as a relay client does at once. The manager's callbacks apply the
 * duplicate and limit rules, place the device in the enrolled or nearby list, sync its student
 * with the catalog and push teacher and course information. Untrusted peers go to an invitation
 * session or an untrusted manager instead. The manager list, the connected list, the two device
 * maps and the time-outs must stay in step, on the main thread.
 */
#include "MentorixKit/classsession/MXKClassSessionDeviceConnections.h"

#include <algorithm>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/classsession/MXKCatalogVorelID.h"
#include "MentorixKit/classsession/MXKCourseInvitationSessionDelegate.h"
#include "MentorixKit/classsession/MXKDeviceConnectionManager.h"
#include "MentorixKit/classsession/MXKLocalNetworkClassSessionAdvertiser.h"
#include "MentorixKit/classsession/MXKRelayonCertificateExchangeResponder.h"
#include "MentorixKit/classsession/MXKRelayonConnectionPipeSnake.h"
#include "MentorixKit/classsession/MXKRemoteStagedCertificatePersistentIDProvider.h"
#include "MentorixKit/classsession/MXKStudentDeviceManager.h"
#include "MentorixKit/classsession/MXKUntrustedDeviceConnectionManager.h"
#include "MentorixKit/classsession/MXKVSMTrustDecoder.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/setup/MXKWhiteboard.h"
#include "MentorixKit/core/values/MXKDevice.h"
#include "MentorixKit/protocol/MXKCredentialAccessSession.h"
#include "MentorixKit/protocol/MXKPreferences.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteConnection.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTTLSPreparation.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"
#include "platform/lessonarykit/keychain/LSKConcreteTrust.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/transport/LSKNetworkPowerAssertion.h"
#include "platform/lessonarykit/requests/LSKSetCoursePropertiesRequest.h"
#include "platform/lessonarykit/requests/LSKSetUserPropertiesRequest.h"
#include "platform/lessonarykit/keychain/LSKTrustEvaluationPolicies.h"

namespace {
// Login states of a device while its user logs in or out.
constexpr std::int64_t kHubLoginStateLoggingIn = 1;
constexpr std::int64_t kHubLoginStateLoggingOut = 2;

// The daemon's preferences; a hub made before set-up reads the registered
// defaults.
double hubTimeout(double (MXKPreferences::*read)() const, const char* key) {
  // The member pointer and the key must name the same preference, since each path uses only one of
  // them. A registered default without a real value gives 0 seconds.
  if (MXK::isSetUp()) return (MXK::WB()->service<MXKPreferences>().get()->*read)();
  return MXKPreferences::registeredDefaults()[key].realValue().value_or(0);
}

std::string hubDeviceName(const MXKDeviceConnectionManager& manager) { return manager.description(); }
}  // namespace

MXKClassSessionDeviceConnections::MXKClassSessionDeviceConnections(
    std::shared_ptr<MXKCourseCatalogController> catalogController, MXKClassSessionDeviceConnectionsHost& host)
    : catalogController_(std::move(catalogController)), host_(host) {
  // Checks the member because the parameter was moved from and is empty by now. The controller is
  // dereferenced without a further check from here on.
  PF_PARAMETER_ASSERT(catalogController_);
}

// Covers an owner that did not call tearDown() itself; after an earlier call the collections are
// empty and this one finds nothing to end.
MXKClassSessionDeviceConnections::~MXKClassSessionDeviceConnections() { tearDown(); }

void MXKClassSessionDeviceConnections::tearDown() {
  for (auto& [manager, timer] : scheduledInvalidations_) timer->cancel();
  scheduledInvalidations_.clear();
  // The host is going: the managers end without reporting to it.
  for (const auto& manager : std::vector(connectionManagers_)) {
    // The delegate has to go before invalidate(): with it still set, the invalidation could come
    // back through connectionManagerDidInvalidate and reach the host.
    manager->setDelegate({});
    manager->invalidate();
  }
  // Iterates a copy because dropTransport erases the transport from connectingTransports_ itself.
  for (const auto& transport : std::vector(connectingTransports_)) dropTransport(transport);
  connectionManagers_.clear();
  connectedConnectionManagers_.clear();
  comparedStudents_.clear();
  connectionsByDeviceIdentifier_.clear();
  onlineConnectionsByDeviceIdentifier_.clear();
}

// Builds the tracker on first use and makes this object its delegate. Later calls return the same
// one, so the certificate responder and untrustedConnectionDidArrive work on one set of
// authorizing clients.
MXKAuthorizingClientTracker& MXKClassSessionDeviceConnections::tracker() {
  if (!authorizingClientTracker_) {
    authorizingClientTracker_ = std::make_shared<MXKAuthorizingClientTracker>(kAuthorizingDisconnectDelay);
    authorizingClientTracker_->setDelegate(weakAs<MXKClassSessionDeviceConnections>());
  }
  return *authorizingClientTracker_;
}

// Null without credentials or without an active identity, so callers have to test the result
// before they use it.
std::shared_ptr<LSKCertificate> MXKClassSessionDeviceConnections::activeCertificate() const {
  auto identity = credentials() ? credentials()->mentorixActiveIdentity() : nullptr;
  return identity ? identity->certificate() : nullptr;
}

// --- What the hub asks ----------------------------------------------------------

MXKClassSessionDeviceConnections::ManagerRef
MXKClassSessionDeviceConnections::onlineConnectionManagerForDeviceIdentifier(
    const std::string& deviceIdentifier) const {
  // Finds accepted devices only; one that is merely held after a disconnect gives null. A device
  // whose user logs in or out keeps its online entry until the time-out, so the manager returned
  // may have no connection at the moment.
  auto found = onlineConnectionsByDeviceIdentifier_.find(deviceIdentifier);
  return found == onlineConnectionsByDeviceIdentifier_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<MXKDevice>> MXKClassSessionDeviceConnections::connectedDevices() const {
  std::vector<std::shared_ptr<MXKDevice>> devices;
  // Goes by the online map and not by connectedConnectionManagers_: a manager that is connected
  // but not yet accepted does not show up, while a device in the middle of a log-in or log-out
  // still does.
  for (const auto& [identifier, manager] : onlineConnectionsByDeviceIdentifier_)
    if (manager->device()) devices.push_back(manager->device());
  return devices;
}

// These are placeholders made by the tracker callbacks. Their identifiers are the authorizing
// client's string, not those of real devices, so they match nothing in the connection maps.
std::vector<std::shared_ptr<MXKDevice>> MXKClassSessionDeviceConnections::authorizingDevices() const {
  std::vector<std::shared_ptr<MXKDevice>> devices;
  for (const auto& [identifier, device] : devicesByAuthorizingStudentIdentifier_) devices.push_back(device);
  return devices;
}

namespace {
// The device's lock state while it is locked by the teacher.
constexpr std::int64_t kHubLockedDeviceLockState = 3;
}  // namespace

bool MXKClassSessionDeviceConnections::hasLockedDevice() const {
  // Looks through all managers, not just the online ones: a locked device that dropped off still
  // counts until its manager is invalidated and leaves the list.
  for (const auto& manager : connectionManagers_) {
    const auto& device = manager->device();
    if (device && (device->isAppLocked() || device->lockState() == kHubLockedDeviceLockState)) return true;
  }
  return false;
}

void MXKClassSessionDeviceConnections::invalidateConnectionOfDeviceWithIdentifier(const std::string& deviceIdentifier) {
  auto held = connectionsByDeviceIdentifier_.find(deviceIdentifier);
  // The map entry is left to connectionManagerDidInvalidate, which erases it. The iterator may
  // therefore be stale after this call and must not be used again.
  if (held != connectionsByDeviceIdentifier_.end()) held->second->invalidate();
}

void MXKClassSessionDeviceConnections::invalidateAllConnectionManagers() {
  // A copy: an invalidation may call back and change the list.
  for (const auto& manager : std::vector(connectionManagers_)) manager->invalidate();
}

// Lets go of connections that are still being secured. A late transportDidConnect for one of them
// finds it missing from the list and creates no manager.
void MXKClassSessionDeviceConnections::dropConnectingTransports() {
  for (const auto& transport : std::vector(connectingTransports_)) dropTransport(transport);
}

// Disconnects without invalidating: each manager stays held until its disconnected time-out, so a
// device that returns before then gets its old place back. Only relay is spared, so a manager with
// no transport gets the call too.
void MXKClassSessionDeviceConnections::disconnectLocalNetworkConnections() {
  // Relay connections cost the device nothing while the teacher is away;
  // local-network ones keep its radio busy.
  for (const auto& manager : std::vector(connectionManagers_))
    if (manager->transportType() != MXKDeviceTransportTypeRelay) manager->disconnect();
}

void MXKClassSessionDeviceConnections::pairOnlineDevicesAgain() {
  // Collects the managers first, because updating one may reject it, and a rejection erases its
  // entry from the online map that would otherwise be under iteration.
  std::vector<ManagerRef> online;
  for (const auto& [identifier, manager] : onlineConnectionsByDeviceIdentifier_) online.push_back(manager);
  for (const auto& manager : online) updateMembersWithDeviceConnectionManager(manager);
}

void MXKClassSessionDeviceConnections::resetAuthorizingClients() {
  // Tests the pointer and does not call tracker(), which would create a tracker only to reset it.
  if (authorizingClientTracker_) authorizingClientTracker_->reset();
  devicesByAuthorizingStudentIdentifier_.clear();
}

// --- Connection limit and managers --------------------------------------------

long MXKClassSessionDeviceConnections::maximumConcurrentConnections() {
  // A negative value means no limit; that is also the result when the registered default holds no
  // integer.
  if (MXK::isSetUp()) return MXK::WB()->service<MXKPreferences>()->maximumConcurrentConnections();
  return static_cast<long>(
      MXKPreferences::registeredDefaults()["MaxConcurrentConnections"].integerValue().value_or(-1));
}

bool MXKClassSessionDeviceConnections::hasReachedMaxConcurrentConnections() const {
  const long limit = maximumConcurrentConnections();
  // The negative case has to leave before the cast to an unsigned size. A limit of 0 refuses
  // everyone, since 0 >= 0 holds; with a limit of 2, two counted managers make the third device
  // meet it.
  if (limit < 0) return false;
  return connectedConnectionManagers_.size() >= static_cast<std::size_t>(limit);
}

// Makes a manager for either kind of connection and starts its connecting time-out, but does not
// connect it; the caller does that next. The limit is not looked at here.
MXKClassSessionDeviceConnections::ManagerRef MXKClassSessionDeviceConnections::createDeviceConnectionManager() {
  auto manager = MXKDeviceConnectionManager::managerWithSessionIdentifier(
      sessionIdentifier(), host_.classSessionConnectionsSessionToken(), catalogController_->mentorixIdentifier(),
      catalogController_);
  // Set before the caller connects the manager, so that no callback is missed. The delegate is
  // weak and does not keep this object alive.
  manager->setDelegate(weakAs<MXKClassSessionDeviceConnections>());
  connectionManagers_.push_back(manager);
  // One increment for the manager just put on the list. The matching decrement is in
  // connectionManagerDidInvalidate, which makes it only when it really erased a manager from that
  // list.
  const auto count = LSKNetworkPowerAssertion::increment();
  mxk_lessonaryGeneral().debug("INCREMENT power assertion count %{public}@", std::to_string(count));
  // A device that never gets through is invalidated by this timer; connectionManagerDidConnect
  // cancels it.
  scheduleInvalidationOfConnectionManager(
      manager, hubTimeout(&MXKPreferences::clientConnectionTimeout, "ConnectingClientTimeout"));
  return manager;
}

void MXKClassSessionDeviceConnections::scheduleInvalidationOfConnectionManager(const ManagerRef& manager,
                                                                               double seconds) {
  // A manager has at most one pending time-out. Without this, the assignment below would replace
  // the old handle in the map and the earlier timer could no longer be cancelled.
  cancelScheduledInvalidationOfConnectionManager(*manager);
  std::weak_ptr<MXKClassSessionDeviceConnections> weakSelf = weakAs<MXKClassSessionDeviceConnections>();
  std::weak_ptr<MXKDeviceConnectionManager> weakManager = manager;
  // The key is the manager's bare address, so an entry must not outlive its manager: a new one at
  // the same address would be taken for it. The timer holds both objects weakly and keeps neither
  // alive.
  scheduledInvalidations_[manager.get()] = PFRunLoop::main().scheduleTimer(seconds, [weakSelf, weakManager] {
    auto self = weakSelf.lock();
    auto target = weakManager.lock();
    if (!self || !target) return;
    // The timer has fired, so its entry goes before the invalidation, whose callback then finds
    // nothing left to cancel.
    self->scheduledInvalidations_.erase(target.get());
    self->invalidateConnectionManager(target);
  });
}

void MXKClassSessionDeviceConnections::cancelScheduledInvalidationOfConnectionManager(
    const MXKDeviceConnectionManager& manager) {
  auto scheduled = scheduledInvalidations_.find(&manager);
  if (scheduled == scheduledInvalidations_.end()) return;
  scheduled->second->cancel();
  scheduledInvalidations_.erase(scheduled);
}

void MXKClassSessionDeviceConnections::invalidateConnectionManager(const ManagerRef& manager) {
  if (!PFIsMainThread()) {
    // The manager is captured strongly so that it still exists when the main thread gets to it;
    // this object is captured weakly, and the call is dropped if it is gone by then.
    PFDispatchMain([weakSelf = weakAs<MXKClassSessionDeviceConnections>(), manager] {
      if (auto self = weakSelf.lock()) self->invalidateConnectionManager(manager);
    });
    return;
  }
  // A device whose user was logging in or out kept its online place when it disconnected. The wait
  // is over here, so it leaves the lists and the host is told before the manager ends.
  const auto& device = manager->device();
  if (device && (device->loginState() == kHubLoginStateLoggingIn || device->loginState() == kHubLoginStateLoggingOut))
    removeDeviceWithConnectionManager(manager);
  manager->invalidate();
}

void MXKClassSessionDeviceConnections::addDeviceConnectionTransport(const KXTTransportRef& transport) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(transport);
  // The limit is left to connectionManagerDidConnect, where the device is known: one that comes
  // back may take over a place that is counted already.
  auto manager = createDeviceConnectionManager();
  manager->connectWithTransport(transport);
  mxk_lessonaryGeneral().info("Connecting %{public}@ transport %{public}@", hubDeviceName(*manager), transport->name());
}

// --- Local-network connections ------------------------------------------------

void MXKClassSessionDeviceConnections::sessionAdvertiserDidAcceptConnection(
    MXKLocalNetworkClassSessionAdvertiser&, const std::shared_ptr<KXTRemoteConnection>& connection) {
  PF_ASSERT_MAIN_THREAD();
  // An early refusal that spares the securing work. It counts connected managers only: with a
  // limit of 30 and 29 counted, two connections arriving together both pass here, and the second
  // one to connect is refused by connectionManagerDidConnect.
  if (hasReachedMaxConcurrentConnections()) {
    mxk_lessonaryGeneral().info("Rejecting connection because too many devices are connected: %{public}@",
                                std::to_string(connectedConnectionManagers_.size()));
    connection->close();
    return;
  }
  auto identity = credentials() ? credentials()->mentorixActiveIdentity() : nullptr;
  if (!identity) {
    mxk_lessonaryGeneral().info("Rejecting connection because there is no server identity");
    connection->close();
    return;
  }
  connection->setTrustPolicies(LSKTrustEvaluationPolicies::defaultPoliciesForClientEvaluation());
  // The active identity is what this side presents as the server; the catalog's student
  // certificates are what the device is judged against. A peer that does not pass arrives in
  // transportEncounteredTrustDecisionWhileTryingToSecure.
  connection->secureUsingServerIdentityTrustedCertificates(identity, trustedDeviceCertificates());
  // A device let in to answer an invitation comes back to the class at once.
  connection->setGivesUntrustedPeersTLSSessionTickets(true);
  auto transport = KXTRemoteTransport::transportWithConnection(connection);
  transport->setDelegate(weakAs<MXKClassSessionDeviceConnections>());
  transport->setRemoteTransportDelegate(weakAs<MXKClassSessionDeviceConnections>());
  // Listed, with both delegates set, before resume(): the list keeps the transport alive while it
  // is being secured, and transportDidConnect ignores a transport it does not find there.
  connectingTransports_.push_back(transport);
  transport->resume();
}

std::vector<KXTTLSCertificateRef> MXKClassSessionDeviceConnections::trustedDeviceCertificates() const {
  // Stays empty without credentials or when the session returns no certificates; null entries are
  // left out, so callers need not test the elements.
  std::vector<KXTTLSCertificateRef> trusted;
  if (credentials())
    for (const auto& certificate :
         credentials()->studentCertificates().value_or(MXKCredentialAccessSession::Certificates{}))
      if (certificate) trusted.push_back(certificate);
  return trusted;
}

void MXKClassSessionDeviceConnections::prepareToSecureDevices() const {
  PF_ASSERT_MAIN_THREAD();
  // Passes the same list that sessionAdvertiserDidAcceptConnection will use, so what is prepared
  // fits the connections that follow. Both must go on taking it from trustedDeviceCertificates().
  if (credentials()) KXTPrepareToSecureAsServerTrustingCertificates(trustedDeviceCertificates());
}

void MXKClassSessionDeviceConnections::sessionAdvertiserFailedToStartWithError(MXKLocalNetworkClassSessionAdvertiser&,
                                                                               const PFErrorRef& error) {
  // Only logged: nothing is retried here, and connections that exist already are left alone.
  mxk_lessonaryGeneral().error("%{public}@", PFVerboseDescription(error));
}

// Detaches the transport from this object but does not end it, because transportDidConnect hands
// the same transport on to a manager right afterwards. A caller that wants it closed must
// invalidate it as well, as transportDidInterruptWithError does.
void MXKClassSessionDeviceConnections::dropTransport(const std::shared_ptr<KXTRemoteTransport>& transport) {
  // Stop reading and let go before anything else can be heard from it.
  transport->suspend();
  transport->setDelegate({});
  transport->setRemoteTransportDelegate({});
  std::erase(connectingTransports_, transport);
}

void MXKClassSessionDeviceConnections::transportDidConnect(const std::shared_ptr<KXTRemoteTransport>& transport) {
  PF_ASSERT_MAIN_THREAD();
  // A transport missing from the list was dropped earlier, for instance by
  // dropConnectingTransports; its late callback must not bring it into the class.
  if (std::find(connectingTransports_.begin(), connectingTransports_.end(), transport) == connectingTransports_.end())
    return;
  // Dropped before the hand-over and not after: dropTransport suspends the transport and clears
  // its delegates, which would undo whatever the new manager had set up on it.
  dropTransport(transport);
  addDeviceConnectionTransport(transport);
}

void MXKClassSessionDeviceConnections::transportDidInterruptWithError(
    const std::shared_ptr<KXTRemoteTransport>& transport, const PFErrorRef& error) {
  PF_ASSERT_MAIN_THREAD();
  mxk_lessonaryGeneral().info("Transport interrupted with error %{public}@", PFVerboseDescription(error));
  // The delegates are cleared first, so the invalidation that follows cannot report back here.
  dropTransport(transport);
  transport->invalidate();
}

void MXKClassSessionDeviceConnections::transportEncounteredTrustDecisionWhileTryingToSecure(
    const std::shared_ptr<KXTRemoteTransport>& transport, const KXTPeerTrustRef& trust) {
  PF_ASSERT_MAIN_THREAD();
  // A reference of its own, since dropTransport removes the one in the list and the transport is
  // still needed for the answer and for the hand-over.
  auto keep = transport;
  dropTransport(keep);
  // Nothing flows until the answer; an untrusted connection may only be
  // invited or asked who it is, never reach the class.
  keep->respondWithDecisionToAllowUntrustedConnection(true);
  untrustedConnectionDidArrive(keep, trust);
}

const std::shared_ptr<MXKRelayonCertificateExchangeResponder>&
MXKClassSessionDeviceConnections::certificateExchangeResponder() {
  // Built once and then cached. The closures hold this object weakly, because it owns the
  // responder and strong captures would form a cycle that never ends.
  if (certificateExchangeResponder_) return certificateExchangeResponder_;
  MXKRelayonCertificateExchangeResponder::Environment environment;
  environment.catalog = catalogController_;
  std::weak_ptr<MXKClassSessionDeviceConnections> weakSelf = weakAs<MXKClassSessionDeviceConnections>();
  environment.ingest = [weakSelf](const std::vector<PFData>& datas, const std::string& studentIdentifier,
                                  PFErrorRef* error) {
    auto self = weakSelf.lock();
    if (!self) return false;
    // Data that does not parse as a certificate is skipped: of three items with one unreadable,
    // the catalog is given two. With none readable it is called with an empty list.
    std::vector<std::shared_ptr<LSKCertificate>> certificates;
    for (const auto& data : datas)
      if (auto certificate = LSKCertificate::certificateWithData(data)) certificates.push_back(certificate);
    return self->catalogController_->ingestCertificatesForVSMStudentIdentifier(certificates, studentIdentifier, error);
  };
  // Read through a closure at each call, so the cached responder sees the course that is active
  // then and not the one at its creation. The trading flag, the certificate and the vorel ID work
  // the same way.
  environment.activeCourseIdentifier = [weakSelf]() -> FWFControlGroupIdentifierRef {
    auto self = weakSelf.lock();
    return self ? self->activeCourse() : nullptr;
  };
  environment.isTradingCertsUsingRelayon = [weakSelf] {
    auto self = weakSelf.lock();
    return self && self->host_.classSessionConnectionsTradesCertificatesOverRelayon();
  };
  environment.mentorixCertificateData = [weakSelf]() -> std::optional<PFData> {
    auto self = weakSelf.lock();
    auto certificate = self ? self->activeCertificate() : nullptr;
    return certificate ? std::optional<PFData>(certificate->dataRepresentation()) : std::nullopt;
  };
  environment.mentorixVorelID = [weakSelf]() -> std::optional<std::string> {
    auto self = weakSelf.lock();
    return self ? mxk_mentorixVorelIDOfCatalogController(self->catalogController_.get()) : std::nullopt;
  };
  // Called for its effect: it makes sure authorizingClientTracker_ exists before the next line
  // copies it. Without this call a responder made first would hold a null tracker for good.
  tracker();
  environment.authorizingClientTracker = authorizingClientTracker_;
  // The fetcher exists once the relay side is set up, with the first class.
  environment.certificateFetcher = host_.classSessionConnectionsRelayonCertificateFetcher();
  certificateExchangeResponder_ = std::make_shared<MXKRelayonCertificateExchangeResponder>(std::move(environment));
  return certificateExchangeResponder_;
}

void MXKClassSessionDeviceConnections::untrustedConnectionDidArrive(
    const std::shared_ptr<KXTRemoteTransport>& transport, const KXTPeerTrustRef& trust) {
  // Stays empty unless certificates are traded over the relay and a trust came with the
  // connection. Such a device can still be invited or questioned, but it is not shown as
  // authorizing.
  std::optional<std::string> studentIdentifier;
  const bool trading = host_.classSessionConnectionsTradesCertificatesOverRelayon();
  if (trading && trust) studentIdentifier = MXKVSMTrustDecoder::studentIdentifierFromTrust(LSKConcreteTrust(trust));
  // Tested before the session identifier: while an invitation session exists it takes the
  // connection, even when no class session is there to join.
  if (auto invitation = host_.classSessionConnectionsInvitationSession()) {
    invitation->invitationSessionDidAddNewInvitationTransport(transport);
    return;
  }
  // With neither an invitation nor a session there is nothing the device could be asked for, so
  // its connection ends here.
  if (!sessionIdentifier()) {
    transport->invalidate();
    return;
  }
  // The relay holds what waits for this student: move it on before the
  // device is asked who it is.
  if (trading && studentIdentifier)
    if (auto pipeSnake = host_.classSessionConnectionsRelayonPipeSnake())
      pipeSnake->unclogConnectionToConnectingStudentWithIdentifier(*studentIdentifier);
  // Asks the device who it is, with the shared responder answering the certificate exchange. The
  // device gets no entry in the class's own connection maps from this.
  auto manager = MXKUntrustedDeviceConnectionManager::managerWithSessionIdentifierTransportDelegate(
      sessionIdentifier(), transport, certificateExchangeResponder());
  // Nothing: too many untrusted connections, and this one is closed already.
  if (!manager) return;
  // Comes last so that a connection refused above leaves no authorizing client behind. The tracker
  // answers with its begin callback, which puts the placeholder into the class.
  if (trading && studentIdentifier)
    tracker().addAuthorizingClientWithConnection(
        std::make_shared<MXKAuthorizingStudentIdentifier>(studentIdentifier, transport->IPAddress()), manager.get());
}

// --- Relay connections --------------------------------------------------------

void MXKClassSessionDeviceConnections::addDeviceConnectionTaskClient(const std::shared_ptr<KXTTaskClient>& client) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(client);
  // From here a relay client follows the same path as a local transport. The two are told apart
  // later by transportType(), where a local-network connection is preferred to a relay one.
  auto manager = createDeviceConnectionManager();
  manager->connectWithTransportFromTaskClient(client);
  mxk_lessonaryGeneral().info("Connecting %{public}@ over the relay", hubDeviceName(*manager));
}

// --- Manager callbacks ----------------------------------------------------------

void MXKClassSessionDeviceConnections::connectionManagerDidConnect(const ManagerRef& manager) {
  PF_ASSERT_MAIN_THREAD();
  // The device got through in time. What follows has three outcomes: the newcomer is refused, its
  // connection moves to the manager already held for the device, or it is counted as a manager of
  // its own.
  cancelScheduledInvalidationOfConnectionManager(*manager);
  const auto identifier = manager->device() ? manager->device()->identifier() : std::nullopt;
  if (identifier) {
    auto existing = connectionsByDeviceIdentifier_.find(*identifier);
    // The same manager connecting again is no duplicate of itself and goes on to the checks
    // further down.
    if (existing != connectionsByDeviceIdentifier_.end() && existing->second != manager) {
      // A reference of its own, because the invalidations and the takeover below may call back and
      // change the map.
      auto held = existing->second;
      // Both kinds are read before the takeover, which changes them; the choice of log text after
      // it still depends on the old ones.
      const auto heldKind = held->transportType();
      const auto newKind = manager->transportType();
      if (heldKind == MXKDeviceTransportTypeLocalNetwork && newKind == MXKDeviceTransportTypeRelay) {
        mxk_lessonaryGeneral().info(
            "Invaliding incoming Relayon connection %{public}@ because a local-network connection already exists "
            "%{public}@.",
            hubDeviceName(*manager), hubDeviceName(*held));
        manager->invalidate();
        return;
      }
      // A held manager whose device left has no transport any more: the
      // device coming back over either kind is taken over by it, or every
      // return would leave one more manager beside it until its time-out.
      const auto heldState = held->stateName();
      // A manager that is already ending cannot take the device over. The newcomer then goes on as
      // a new manager, and its acceptance replaces the map entry.
      const bool heldLeft = heldKind == MXKDeviceTransportTypeNone &&
                            heldState != MXKDeviceConnectionStateInvalidating &&
                            heldState != MXKDeviceConnectionStateInvalidated;
      const bool heldCounted = std::find(connectedConnectionManagers_.begin(), connectedConnectionManagers_.end(),
                                         held) != connectedConnectionManagers_.end();
      // A held manager that disconnected is no longer counted, so reviving it needs a free place.
      // With a limit of 2 and two others connected, the returning device is refused, while a
      // counted device changing from relay to local network passes, as it adds nobody.
      if (heldLeft && !heldCounted && hasReachedMaxConcurrentConnections()) {
        mxk_lessonaryGeneral().info(
            "Rejecting connection from %{public}@ because too many devices are connected: %{public}@",
            hubDeviceName(*manager), std::to_string(connectedConnectionManagers_.size()));
        manager->invalidate();
        return;
      }
      // Held relay and new local network is an upgrade; equal kinds are a reconnection; a held
      // manager without a transport is revived by either kind. Held local network and new relay
      // was refused above.
      if ((heldKind == MXKDeviceTransportTypeRelay && newKind == MXKDeviceTransportTypeLocalNetwork) ||
          heldKind == newKind || heldLeft) {
        if (heldKind == MXKDeviceTransportTypeRelay && newKind != heldKind)
          mxk_lessonaryGeneral().info(
              "Invaliding existing Relayon connection %{public}@ because a local-network connection to the same "
              "device has appeared %{public}@.",
              hubDeviceName(*held), hubDeviceName(*manager));
        // The held manager keeps the device's place and takes the new
        // connection over; the new manager is invalidated by it.
        held->connectWithClientFromConnectionManager(manager);
        mxk_lessonaryGeneral().info(heldKind == MXKDeviceTransportTypeRelay && newKind != heldKind
                                        ? "Upgrading %{public}@"
                                        : "Reconnecting %{public}@",
                                    hubDeviceName(*held));
        // The held manager may still carry the time-out from its disconnect, which would end it
        // although its device is back.
        cancelScheduledInvalidationOfConnectionManager(*held);
        // Added only if absent, since a second entry would use up two places of the limit for one
        // device.
        if (!heldCounted) connectedConnectionManagers_.push_back(held);
        return;
      }
    }
  }
  // A manager that is counted already (it connected again) does not meet
  // the limit a second time.
  const bool counted = std::find(connectedConnectionManagers_.begin(), connectedConnectionManagers_.end(), manager) !=
                       connectedConnectionManagers_.end();
  if (!counted && hasReachedMaxConcurrentConnections()) {
    mxk_lessonaryGeneral().info(
        "Rejecting connection from %{public}@ because too many devices are connected: %{public}@",
        hubDeviceName(*manager), std::to_string(connectedConnectionManagers_.size()));
    manager->invalidate();
    return;
  }
  mxk_lessonaryGeneral().info("Connected %{public}@", hubDeviceName(*manager));
  if (!counted) {
    // Counted before the device is accepted, so a connected device that is still being examined
    // already takes a place.
    connectedConnectionManagers_.push_back(manager);
    const auto& device = manager->device();
    if (device && !devicesByAuthorizingStudentIdentifier_.empty()) {
      // Student identifier and address form the key, as in untrustedConnectionDidArrive, so the
      // placeholder is found when the same student comes back from the same address.
      auto authorizing =
          std::make_shared<MXKAuthorizingStudentIdentifier>(device->userIdentifier(), manager->IPAddress());
      auto placeholder = devicesByAuthorizingStudentIdentifier_.find(authorizing->stringValue());
      if (placeholder != devicesByAuthorizingStudentIdentifier_.end()) {
        auto stale = placeholder->second;
        // Erased before the tracker is told: should that lead to a give-up callback, it finds no
        // placeholder and does not report the leaving a second time. The copy above keeps the
        // device for the calls below.
        devicesByAuthorizingStudentIdentifier_.erase(placeholder);
        if (enrolledList()) enrolledList()->removeDevice(*stale);
        tracker().removeAuthorizedClient(authorizing);
        if (stale->identifier()) host_.classSessionConnectionsDeviceDidLeave(*stale->identifier());
      }
    }
  }
  // Places the device and, if it belongs here, accepts it. A device that has no identifier yet is
  // passed over and gets its place with a later device update.
  updateMembersWithDeviceConnectionManager(manager);
  manager->pushCourseMascotAndColor();
}

void MXKClassSessionDeviceConnections::connectionManagerDidUpdateDevice(const ManagerRef& manager) {
  PF_ASSERT_MAIN_THREAD();
  // The whole placement runs again, because a change can move the device from the nearby to the
  // enrolled list or get it rejected.
  updateMembersWithDeviceConnectionManager(manager);
  host_.classSessionConnectionsDevicesDidChange();
}

void MXKClassSessionDeviceConnections::updateMembersWithDeviceConnectionManager(const ManagerRef& manager) {
  const auto& device = manager->device();
  if (!device || !device->identifier()) return;
  // The enrolled list decides by the result of the upsert. False, or no such list at all, sends
  // the device on to the nearby list.
  const bool enrolled = enrolledList() && enrolledList()->upsertDevice(*device);
  if (enrolled) {
    // An enrolled device must not be listed as nearby too, which it may have been before this
    // update.
    if (nearbyList()) nearbyList()->removeDevice(*device);
  } else if (!nearbyList()) {
    // Without a nearby list only enrolled devices are admitted, so this one is turned away before
    // it touches any student record.
    manager->reject();
    return;
  } else {
    nearbyList()->upsertDevice(*device);
  }

  const auto userIdentifier = device->userIdentifier();
  auto student = userIdentifier ? catalogController_->studentWithIdentifier(*userIdentifier) : nullptr;
  if (student && student->isModifiable()) {
    updateStudentImageWithConnectionManager(manager, student);
    // Clearing the picture saved the student: the record changed.
    student = catalogController_->studentWithIdentifier(*userIdentifier);
    if (!student) return;
    // The two identifiers differ when the device does not have the picture the catalog has noted
    // for it; only then is the picture pushed.
    if (student->mentorixImageIdentifier() != device->mentorixImageIdentifier())
      pushMentorixPictureWithConnectionManager(manager, student);
    const auto compared = comparedStudents_.find(manager.get());
    // Skips the comparison with the catalog when it would repeat the last one: the same student
    // object, compared by pointer, and the same values from the device. A replaced student object
    // forces a new comparison.
    const bool nothingNew = compared != comparedStudents_.end() && compared->second.student == student &&
                            device->holdsStoredValues(compared->second.values, MXKStudent::devicePropertyKeysOfUpdate());
    if (!nothingNew) {
      // Works on a copy, so the catalog's own object stays as it is unless the device really
      // brought something new.
      auto updated = studentToUpdate(*student);
      if (updated->updateWithPropertiesFromDevice(*device)) {
        catalogController_->upsertStudent(updated);
        host_.classSessionConnectionsStudentDidUpdate(updated);
        // Read again so that the pointer remembered below is the one the catalog holds now;
        // remembering the old one would make the next update look new.
        student = catalogController_->studentWithIdentifier(*userIdentifier);
      }
      // Remembered even when nothing had changed, as that result is what the next update can skip.
      // The key is the manager's address, so connectionManagerDidInvalidate has to erase the
      // entry.
      if (student) comparedStudents_[manager.get()] = {student, device->storedValuesOf(MXKStudent::devicePropertyKeysOfUpdate())};
    }
  }
  // An accepted device was examined again: accepting it anew would push the
  // teacher's and the course's information once more on every change.
  if (manager->stateName() != MXKDeviceConnectionStateAccepted) manager->accept();
  // Sent on every pass that gets this far, also for a device accepted long ago, so that the host
  // hears of later changes.
  host_.classSessionConnectionsDeviceDidUpdate(*device->identifier());
}

std::shared_ptr<MXKStudent> MXKClassSessionDeviceConnections::studentToUpdate(const MXKStudent& student) {
  auto updated = student.copy();
  // Set explicitly so that the copy holds the installed versions whatever copy() brings along;
  // upserting a copy without them would lose them from the catalog.
  updated->setInstalledApplicationVersionByBundleIdentifier(student.installedApplicationVersionByBundleIdentifier());
  return updated;
}

void MXKClassSessionDeviceConnections::pushMentorixPictureWithConnectionManager(
    const ManagerRef& manager, const std::shared_ptr<MXKStudent>& student) {
  auto teacherIdentifier = catalogController_->mentorixIdentifier();
  // The teacher is looked up among the catalog's students by identifier. Without an identifier or
  // a record there is no picture, and nothing is pushed.
  auto mentorix = teacherIdentifier ? catalogController_->studentWithIdentifier(*teacherIdentifier) : nullptr;
  if (!mentorix) return;
  std::weak_ptr<MXKClassSessionDeviceConnections> weakSelf = weakAs<MXKClassSessionDeviceConnections>();
  // Only the identifier goes into the completion; the student's record may have changed by the
  // time the device answers.
  const std::string studentIdentifier = student->studentIdentifier();
  manager->pushUpdatedMentorix(mentorix,
                               [weakSelf, studentIdentifier](const std::optional<std::string>& imageIdentifier) {
                                 auto self = weakSelf.lock();
                                 if (!self) return;
                                 // Fetched anew, so that only the picture identifier changes and
                                 // edits made in the meantime survive. A student deleted by then
                                 // is not brought back.
                                 auto current = self->catalogController_->studentWithIdentifier(studentIdentifier);
                                 if (!current) return;
                                 auto updated = studentToUpdate(*current);
                                 // This is the value updateMembersWithDeviceConnectionManager
                                 // compares with the device's own, to decide whether the picture
                                 // has to be pushed again.
                                 updated->setMentorixImageIdentifier(imageIdentifier);
                                 self->catalogController_->upsertStudent(updated);
                               });
}

void MXKClassSessionDeviceConnections::connectionManagerDidAccept(const ManagerRef& manager) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(manager);
  mxk_lessonaryGeneral().info("Accepted %{public}@", hubDeviceName(*manager));
  const auto& device = manager->device();
  const auto identifier = device ? device->identifier() : std::nullopt;
  if (!identifier) return;
  // The first map keeps the device's place across a disconnect, so that a returning device finds
  // its manager; the second lists it as online and loses the entry when the device leaves. Both
  // replace an older manager of the same device.
  connectionsByDeviceIdentifier_[*identifier] = manager;
  onlineConnectionsByDeviceIdentifier_[*identifier] = manager;
  auto course = activeCourse() ? catalogController_->courseWithIdentifier(*activeCourse()) : nullptr;
  // Teacher and course information is sent, and a staged certificate fetched, only for a course
  // that may be modified.
  if (course && course->isModifiable()) {
    updateMentorixInformationWithConnectionManager(manager);
    updateCourseInformationWithConnectionManager(manager);
    fetchStagedAdHocIdentityCertificateWithConnectionManager(manager);
  }
  if (enrolledList()) {
    if (auto pair = enrolledList()->studentDevicePairIdentifierForDeviceWithIdentifier(*identifier)) {
      // The pair is announced to the host before queued notifications go out to the device, and
      // reported as online after that.
      host_.classSessionConnectionsEnrolledPairDidArrive(pair);
      manager->postQueuedNotificationsIfPossible();
      host_.classSessionConnectionsEnrolledPairIsOnline();
    }
  }
  host_.classSessionConnectionsDevicesDidChange();
}

void MXKClassSessionDeviceConnections::sendUnattendedRequest(const ManagerRef& manager,
                                                             const std::shared_ptr<KXTTaskRequest>& request,
                                                             const char* what, AcceptedRequestSender send) {
  // Without an operation nothing is sent, and so nothing is noted as sent either.
  auto operation = manager->operationForRequest(request);
  if (!operation) return;
  // Noted before the operation is queued, so that a failure cannot be reported ahead of it. The
  // pointer `what` is kept by the closure below without copying the text, so callers must pass a
  // string that lasts, such as a literal.
  manager->acceptedRequestIsSent(what);
  // Told of the end with the operation itself: a completion block runs
  // later, when the operation may be gone with its error.
  std::weak_ptr<MXKDeviceConnectionManager> weakManager = manager;
  operation->addTargetSelectorForOperationEvents(
      manager,
      [weakManager, what, again = sendingAgain(manager, send)](const std::shared_ptr<KXTOperation>& ended) {
        auto manager = weakManager.lock();
        if (manager && ended->error()) manager->acceptedRequestDidFail(what, ended->error(), again);
      },
      KXTOperationEventFinished);
  // Queued last: an operation that started before its observer was added could finish unheard.
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

std::function<void()> MXKClassSessionDeviceConnections::sendingAgain(const ManagerRef& manager,
                                                                     AcceptedRequestSender send) {
  // Both are held weakly, so a repeat that is still pending keeps neither the class's connections
  // nor the manager alive.
  std::weak_ptr<MXKClassSessionDeviceConnections> weakSelf = weakAs<MXKClassSessionDeviceConnections>();
  std::weak_ptr<MXKDeviceConnectionManager> weakManager = manager;
  return [weakSelf, weakManager, send] {
    auto self = weakSelf.lock();
    auto manager = weakManager.lock();
    // Calls the sender itself and does not resend the old request, so a repeat is built from the
    // data of that moment.
    if (self && manager) (self.get()->*send)(manager);
  };
}

void MXKClassSessionDeviceConnections::updateMentorixInformationWithConnectionManager(const ManagerRef& manager) {
  auto teacherIdentifier = catalogController_->mentorixIdentifier();
  auto mentorix = teacherIdentifier ? catalogController_->studentWithIdentifier(*teacherIdentifier) : nullptr;
  auto request = std::make_shared<LSKSetUserPropertiesRequest>();
  request->setUserIdentifier(teacherIdentifier);
  request->setCourseIdentifier(activeCourse());
  // A teacher missing from the catalog does not stop the request; it then goes out without a name
  // and picture.
  if (mentorix) {
    request->setDisplayName(mentorix->displayName());
    request->setImageData(mentorix->imageData());
  }
  sendUnattendedRequest(manager, request, "Update teacher properties",
                        &MXKClassSessionDeviceConnections::updateMentorixInformationWithConnectionManager);
}

void MXKClassSessionDeviceConnections::updateCourseInformationWithConnectionManager(const ManagerRef& manager) {
  auto course = catalogController_->courseWithIdentifier(*activeCourse());
  if (!course) return;
  auto request = std::make_shared<LSKSetCoursePropertiesRequest>();
  request->setCourseIdentifier(course->courseIdentifier());
  request->setCourseName(course->courseName());
  // A staged successor the device does not trust yet travels with the active
  // identity, so the device keeps trusting this teacher across the change.
  auto staged = credentials() ? credentials()->mentorixStagedIdentity() : nullptr;
  auto active = activeCertificate();
  if (staged && active && staged->certificate()) {
    // A device that reports no fingerprints at all counts as not knowing the staged certificate,
    // and is sent both.
    const auto trusted = manager->device() ? manager->device()->trustedAnchorCertificateFingerprints() : std::nullopt;
    const auto& fingerprint = staged->certificate()->fingerprint();
    // With active A and staged B, a device that trusts only A gets A and B as anchors; one that
    // lists B already gets the course properties without anchors.
    const bool known = trusted && std::find(trusted->begin(), trusted->end(), fingerprint) != trusted->end();
    if (!known)
      request->setAnchorCertificates(
          std::vector<PFData>{active->dataRepresentation(), staged->certificate()->dataRepresentation()});
  }
  sendUnattendedRequest(manager, request, "Update course properties",
                        &MXKClassSessionDeviceConnections::updateCourseInformationWithConnectionManager);
}

bool MXKClassSessionDeviceConnections::catalogContainsCertificateWithFingerprint(const std::string& fingerprint) const {
  // Counts as not contained, so the caller goes on to ask the device for its certificate.
  if (!credentials()) return false;
  for (const auto& certificate :
       credentials()->studentCertificates().value_or(MXKCredentialAccessSession::Certificates{}))
    if (certificate && certificate->fingerprint() == fingerprint) return true;
  return false;
}

void MXKClassSessionDeviceConnections::fetchStagedAdHocIdentityCertificateWithConnectionManager(
    const ManagerRef& manager) {
  const auto& device = manager->device();
  const auto fingerprint = device ? device->stagedAdHocIdentityCertificateFingerprint() : std::nullopt;
  // Nothing to fetch when the device has no staged certificate, no course is active to file it
  // under, or the catalog holds that very certificate already.
  if (!fingerprint || !activeCourse() || catalogContainsCertificateWithFingerprint(*fingerprint)) return;
  const auto studentIdentifier = device->userIdentifier();
  if (!studentIdentifier) return;
  constexpr const char* kWhat = "Fetch staged adhoc identity";
  auto provider = std::make_shared<MXKRemoteStagedCertificatePersistentIDProvider>(manager);
  manager->acceptedRequestIsSent(kWhat);
  std::weak_ptr<MXKClassSessionDeviceConnections> weakSelf = weakAs<MXKClassSessionDeviceConnections>();
  // Captured now, so the certificate is filed under the course for which it was requested, even if
  // another one is active when the answer comes.
  auto course = activeCourse();
  // The completion holds the provider and the manager strongly, which keeps both alive until the
  // device has answered; this object is held weakly, and a late answer is then ignored.
  provider->fetchPersistentIDWithCompletion(
      [weakSelf, provider, manager, course, studentIdentifier,
       again = sendingAgain(manager, &MXKClassSessionDeviceConnections::fetchStagedAdHocIdentityCertificateWithConnectionManager)](
          std::optional<PFData> persistentID, PFErrorRef error) {
    auto self = weakSelf.lock();
    if (!self) return;
    // An answer with neither an error nor an identifier is a failure too, and is reported as a
    // certificate that was not found.
    if (error || !persistentID) {
      manager->acceptedRequestDidFail(kWhat, error ? error : MXKError(MXKErrorCodeCertificateNotFound), again);
      return;
    }
    self->catalogController_->addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier(
        *persistentID, *studentIdentifier, course);
  });
}

void MXKClassSessionDeviceConnections::connectionManagerDidReject(const ManagerRef& manager) {
  PF_ASSERT_MAIN_THREAD();
  mxk_lessonaryGeneral().info("Rejected %{public}@", hubDeviceName(*manager));
  // The device leaves the lists at once but its map entry stays; connectionManagerDidInvalidate
  // erases it. The host hears of the leaving once, since the online entry is gone by the second
  // pass.
  vacateDevicePlace(manager, false);
  manager->invalidate();
}

void MXKClassSessionDeviceConnections::connectionManagerDidInterruptWithError(const ManagerRef& manager,
                                                                              const PFErrorRef& error) {
  PF_ASSERT_MAIN_THREAD();
  mxk_lessonaryGeneral().info("%{public}@ interrupted with error %{public}@", hubDeviceName(*manager),
                              PFVerboseDescription(error));
  // A counted manager is only disconnected and waits for its device until the time-out. One that
  // never got that far has no place worth keeping and is invalidated.
  if (std::find(connectedConnectionManagers_.begin(), connectedConnectionManagers_.end(), manager) !=
      connectedConnectionManagers_.end())
    manager->disconnect();
  else
    invalidateConnectionManager(manager);
}

void MXKClassSessionDeviceConnections::connectionManagerDidDisconnect(const ManagerRef& manager) {
  PF_ASSERT_MAIN_THREAD();
  mxk_lessonaryGeneral().info("Disconnected %{public}@", hubDeviceName(*manager));
  // A timer from an earlier phase must not cut short the wait that is chosen below.
  cancelScheduledInvalidationOfConnectionManager(*manager);
  // A manager without a device counts as 0, which is neither log-in state, and gets the ordinary
  // time-out.
  const auto loginState = manager->device() ? manager->device()->loginState() : 0;
  // A device whose user logs in or out stays listed until its time-out, so
  // the apps do not see it leave and come back.
  if (loginState != kHubLoginStateLoggingIn && loginState != kHubLoginStateLoggingOut)
    removeDeviceWithConnectionManager(manager);
  // Frees the place under the limit at once, even for a device that stays listed during a log-in
  // or log-out.
  std::erase(connectedConnectionManagers_, manager);
  double timeout = hubTimeout(&MXKPreferences::disconnectedClientTimeout, "DisconnectedClientTimeout");
  if (loginState == kHubLoginStateLoggingIn)
    timeout = hubTimeout(&MXKPreferences::clientLogInTimeout, "LoggingInClientTimeout");
  if (loginState == kHubLoginStateLoggingOut)
    timeout = hubTimeout(&MXKPreferences::clientLogOutTimeout, "LoggingOutClientTimeout");
  // Until this fires the manager stays in the device map, where connectionManagerDidConnect finds
  // it and lets it take over the returning connection.
  scheduleInvalidationOfConnectionManager(manager, timeout);
}

void MXKClassSessionDeviceConnections::removeDeviceFromStudentLists(const LSKDevice& device) {
  if (enrolledList()) enrolledList()->removeDevice(device);
  if (nearbyList()) nearbyList()->removeDevice(device);
}

// Takes the device out of the lists and the online map, and with `forget` out of the device map as
// well. Returns whether this manager held the place at all.
bool MXKClassSessionDeviceConnections::vacateDevicePlace(const ManagerRef& manager, bool forget) {
  const auto& device = manager->device();
  const auto identifier = device ? device->identifier() : std::nullopt;
  if (!identifier) return false;
  auto held = connectionsByDeviceIdentifier_.find(*identifier);
  // A manager that was replaced by a newer one for the same device must not evict its successor
  // when it ends late.
  if (held == connectionsByDeviceIdentifier_.end() || held->second != manager) return false;
  removeDeviceFromStudentLists(*device);
  // The iterator is finished with here; what follows works with the identifier copied earlier.
  if (forget) connectionsByDeviceIdentifier_.erase(held);
  // Never left without the apps hearing of it.
  if (onlineConnectionsByDeviceIdentifier_.erase(*identifier) > 0)
    host_.classSessionConnectionsDeviceDidLeave(*identifier);
  return true;
}

void MXKClassSessionDeviceConnections::removeDeviceWithConnectionManager(const ManagerRef& manager) {
  const auto& device = manager->device();
  const auto identifier = device ? device->identifier() : std::nullopt;
  if (!identifier) return;
  auto online = onlineConnectionsByDeviceIdentifier_.find(*identifier);
  // Only the manager that is online for the device may take it off. The entry in
  // connectionsByDeviceIdentifier_ stays, so a returning device still finds its held manager.
  if (online == onlineConnectionsByDeviceIdentifier_.end() || online->second != manager) return;
  removeDeviceFromStudentLists(*device);
  // Erased before the host is told, so a host that asks for the connected devices in answer no
  // longer sees this one.
  onlineConnectionsByDeviceIdentifier_.erase(online);
  host_.classSessionConnectionsDeviceDidLeave(*identifier);
}

void MXKClassSessionDeviceConnections::connectionManagerDidInvalidate(const ManagerRef& manager) {
  PF_ASSERT_MAIN_THREAD();
  // The timers are keyed by the manager's address, so the entry has to go before the manager does.
  cancelScheduledInvalidationOfConnectionManager(*manager);
  if (vacateDevicePlace(manager, true)) mxk_lessonaryGeneral().info("Invalidated %{public}@", hubDeviceName(*manager));
  std::erase(connectedConnectionManagers_, manager);
  // Another address key: a later manager at the same address would otherwise inherit this one's
  // comparison and could skip its student's update.
  comparedStudents_.erase(manager.get());
  const auto before = connectionManagers_.size();
  std::erase(connectionManagers_, manager);
  // The size shows whether the manager was still listed. A repeated callback erases nothing and so
  // does not lower the power assertion count twice.
  if (connectionManagers_.size() != before) {
    const auto count = LSKNetworkPowerAssertion::decrement();
    mxk_lessonaryGeneral().debug("DECREMENT power assertion count %{public}@", std::to_string(count));
  }
  host_.classSessionConnectionsDevicesDidChange();
}

void MXKClassSessionDeviceConnections::connectionManagerDidFindFailingClientWithIdentifier(
    const ManagerRef& manager, const std::shared_ptr<KXTTaskClient>& client,
    const std::optional<std::string>& identifier) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(manager);
  PF_PARAMETER_ASSERT(client);
  auto invitation = host_.classSessionConnectionsInvitationSession();
  // Only an open invitation has a use for such a client; without one this method leaves it
  // untouched.
  if (!invitation) return;
  if (identifier && activeCourse() && enrolledList()) {
    // Builds the form in which the enrolled list names its students: identifier "S1" in course
    // "C1" gives "S1/C1".
    const std::string studentIdentifier = *identifier + "/" + activeCourse()->stringValue();
    const auto& enrolled = enrolledList()->enrolledStudentIdentifiers();
    if (std::find(enrolled.begin(), enrolled.end(), studentIdentifier) != enrolled.end()) {
      // Already in the class: nothing to invite.
      client->invalidate();
      return;
    }
  }
  // Also reached without an identifier, an active course or an enrolled list, since then nothing
  // shows that the student is in the class already.
  invitation->invitationSessionDidAddNewInvitationClient(client);
}

// --- Authorizing students -----------------------------------------------------

void MXKClassSessionDeviceConnections::authorizingClientTrackerClientDidBeginAuthorizing(
    MXKAuthorizingClientTracker&, const MXKAuthorizingStudentIdentifierRef& client) {
  PF_PARAMETER_ASSERT(client);
  // The placeholder's device identifier is the authorizing client's string. The lists and the host
  // know it by that name until the real device connects with its own.
  auto placeholder = std::make_shared<MXKDevice>(client->stringValue());
  placeholder->setUserIdentifier(client->studentIdentifier());
  placeholder->setAuthorizing(true);
  placeholder->setBatteryLevel(-1.0);
  // Stored under the string that connectionManagerDidConnect looks up, which is how the real
  // device replaces the placeholder. Only the enrolled list shows it, never the nearby one.
  devicesByAuthorizingStudentIdentifier_[client->stringValue()] = placeholder;
  if (enrolledList()) enrolledList()->upsertDevice(*placeholder);
  host_.classSessionConnectionsDeviceDidUpdate(client->stringValue());
}

void MXKClassSessionDeviceConnections::authorizingClientTrackerClientDidGiveUpAuthorizing(
    MXKAuthorizingClientTracker&, const MXKAuthorizingStudentIdentifierRef& client) {
  PF_PARAMETER_ASSERT(client);
  auto placeholder = devicesByAuthorizingStudentIdentifier_.find(client->stringValue());
  // The placeholder is gone when the real device has taken its place or the clients were reset;
  // the host then hears of no leaving from here.
  if (placeholder == devicesByAuthorizingStudentIdentifier_.end()) return;
  // Keeps the device alive past the erase, as the enrolled list still needs it for the removal.
  auto stale = placeholder->second;
  devicesByAuthorizingStudentIdentifier_.erase(placeholder);
  if (enrolledList()) enrolledList()->removeDevice(*stale);
  host_.classSessionConnectionsDeviceDidLeave(client->stringValue());
}
