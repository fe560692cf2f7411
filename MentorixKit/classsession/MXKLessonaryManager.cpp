// The hub itself: construction, the active course and its session identity,
// the student device lists, nearby browsing, the invitation slot, routing
// requests to devices, the queries, the hosts of its parts and the catalog
// controller's callbacks.
#include "MentorixKit/classsession/MXKLessonaryManager.h"

#include <algorithm>
#include <set>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/classsession/MXKCourseInvitationSessionDelegate.h"
#include "MentorixKit/classsession/MXKDeviceConnectionManager.h"
#include "MentorixKit/classsession/MXKLessonaryManagerDelegate.h"
#include "MentorixKit/classsession/MXKRelayonCertificateExchangeResponder.h"
#include "MentorixKit/classsession/MXKConcreteRelayonRequirements.h"
#include "MentorixKit/classsession/MXKStudentDeviceManager.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/primitives/MXKNetworkPermissionPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/timers/MXKNextRunLoopTurnBlockScheduler.h"
#include "MentorixKit/core/values/MXKDevice.h"
#include "MentorixKit/core/values/MXKStringAdditions.h"
#include "MentorixKit/protocol/MXKCredentialAccessSession.h"
#include "MentorixKit/protocol/MXKLessonaryManagerState.h"
#include "MentorixKit/protocol/MXKPlatformBundleIdentifiers.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"
#include "platform/lessonarykit/transport/LSKCurrentPlatformIPAddressProvider.h"
#include "platform/lessonarykit/values/LSKDeviceNotifications.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/discovery/LSKLessonaryServiceConstants.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"

namespace {
// The hub as the relay requirements read it, held weakly: the requirements
// belong to the hub.
class MXKLessonaryManagerRelayonSessionSource : public MXKRelayonClassSessionProviding {
 public:
  explicit MXKLessonaryManagerRelayonSessionSource(std::weak_ptr<MXKLessonaryManager> hub) : hub_(std::move(hub)) {}
  // Both values are read from the hub at every call, so a change of class or address shows without
  // the source being told. Once the hub is gone both are none.
  FWFControlSessionIdentifierRef activeSessionIdentifier() const override {
    auto hub = hub_.lock();
    return hub ? hub->activeSessionIdentifier() : nullptr;
  }
  std::optional<std::string> sessionToken() const override {
    auto hub = hub_.lock();
    return hub ? hub->sessionToken() : std::nullopt;
  }

 private:
  std::weak_ptr<MXKLessonaryManager> hub_;
};

}  // namespace

// Builds the parts in the order they need one another: the date provider before the event logs,
// the device connections before the advertiser that reports to them. No class is active yet. The
// parts made here get the hub as a plain reference, because a weak pointer to it cannot be had
// before construction ends; whatever needs one, such as the relays and the relay session source,
// is made later.
MXKLessonaryManager::MXKLessonaryManager(std::shared_ptr<MXKCourseCatalogController> catalogController,
                                         Configuration configuration)
    : catalogController_(std::move(catalogController)),
      localNetworkConfiguration_(std::move(configuration.localNetwork)),
      IPAddressProvider_(std::move(configuration.IPAddressProvider)),
      dateProvider_(std::move(configuration.dateProvider)) {
  PF_PARAMETER_ASSERT(catalogController_);
  relayon_ = std::make_unique<MXKClassSessionRelayonPath>(std::move(configuration.relayon), catalogController_,
                                                          static_cast<MXKClassSessionRelayonHost&>(*this));
  // The default provider is started here; one given by the caller is used as it comes, so the
  // caller must have started it if it needs that.
  if (!IPAddressProvider_) {
    auto provider = std::make_shared<LSKCurrentPlatformIPAddressProvider>();
    provider->start();
    IPAddressProvider_ = provider;
  }
  // The tokens are the hub's and end with it, so the handlers never outlive it.
  IPAddressObservation_ =
      IPAddressProvider_->addObserver(LSKIPAddressKey, 0, [this](const PFKeyValueChange&) { IPAddressDidChange(); });
  if (!dateProvider_) dateProvider_ = std::make_shared<MXKCurrentDateProvider>();
  eventLogs_ = std::make_unique<MXKClassSessionEventLogs>(std::move(configuration.eventLogStore), dateProvider_,
                                                          std::move(configuration.applicationCacheWarmer));
  advertiser_ =
      std::make_shared<MXKLocalNetworkClassSessionAdvertiser>(LSKClassSessionServiceType, localNetworkConfiguration_);
  connections_ = std::make_shared<MXKClassSessionDeviceConnections>(
      catalogController_, static_cast<MXKClassSessionDeviceConnectionsHost&>(*this));
  // The advertiser's accepted connections go to the device connections.
  advertiser_->setDelegate(connections_->weakAs<MXKClassSessionDeviceConnections>());
  // A notification whose object is not a device, or whose device has no identifier, is passed
  // over. The handler captures the hub plainly, which holds because the destructor cancels the
  // token.
  permissionsObservation_ = PFNotificationCenter::defaultCenter().addObserverForName(
      LSKStudentPermissionsDidChangeNotificationName, nullptr, nullptr, [this](const PFNotification& notification) {
        // Device notifications carry the device's record as their object.
        if (auto device = std::dynamic_pointer_cast<LSKDevice>(notification.object))
          if (auto identifier = device->identifier()) studentPermissionsDidChange(*identifier);
      });
  invitations_ = std::make_unique<MXKClassSessionInvitations>(static_cast<MXKClassSessionInvitationsHost&>(*this));
  activity_ = std::make_shared<MXKClassSessionActivityMonitor>(std::move(configuration.activity),
                                                               static_cast<MXKClassSessionActivityHost&>(*this));
  // Started last: its host callbacks reach the advertiser and the device connections, so both must
  // exist by then.
  activity_->start();
}

// Silences what could still call in before taking the parts down: the activity monitor and the
// relay side first, then queued turns and observations, then the connections. Clearing the session
// identifier at the end stops the published service.
MXKLessonaryManager::~MXKLessonaryManager() {
  activity_->stop();
  relayon_->tearDown();
  // The relays are made on first use, so some may be null here.
  for (auto* relay : {&coursesRelay_, &groupsRelay_, &studentsRelay_, &auxiliaryInfoRelay_, &secureSetUp_})
    if (*relay) (*relay)->unscheduleInvocation();
  // These handlers capture the bare hub pointer, so one left uncancelled would run on a destroyed
  // object.
  for (auto* token : {&IPAddressObservation_, &permissionsObservation_, &mentorixIdentityRefresh_,
                      &studentDeviceManagerObservation_, &nearbyStudentDeviceManagerObservation_})
    if (*token) (*token)->cancel();
  connections_->tearDown();
  advertiser_->setClassSessionIdentifier(nullptr);
}

std::string MXKLessonaryManager::description() const {
  return PFFormat("%@ (activeCourse: %@, browsingNearby: %@)", PFObject::description(),
                  activeCourseIdentifier_ ? activeCourseIdentifier_->stringValue() : std::string("(null)"),
                  invitations_->isBrowsingForNearbyStudents() ? "YES" : "NO");
}

// Answers the two observable identifiers as objects, or an empty value when there is none, so that
// observers can read them by key. Other keys go to the base class.
PFValue MXKLessonaryManager::valueForKey(std::string_view key) const {
  if (key == MXKActiveCourseIdentifierKey)
    return activeCourseIdentifier_ ? PFValue(std::static_pointer_cast<PFObject>(activeCourseIdentifier_)) : PFValue();
  if (key == MXKActiveSessionIdentifierKey)
    return activeSessionIdentifier_ ? PFValue(std::static_pointer_cast<PFObject>(activeSessionIdentifier_)) : PFValue();
  return PFObservable::valueForKey(key);
}

// One shape for the delegate callbacks that take only the hub: the member pointer says which to
// call. The delegate is looked up when the turn runs, not when it is scheduled, so a delegate set
// in between gets the call and a cleared one does not.
std::shared_ptr<MXKNextRunLoopTurnBlockScheduler> MXKLessonaryManager::makeRelay(
    void (MXKLessonaryManagerDelegate::*callback)(MXKLessonaryManager&)) {
  // The scheduler outlives the hub while a turn is queued: hold the hub weakly.
  std::weak_ptr<MXKLessonaryManager> weakSelf = weakAs<MXKLessonaryManager>();
  return std::make_shared<MXKNextRunLoopTurnBlockScheduler>([weakSelf, callback] {
    auto self = weakSelf.lock();
    if (!self) return;
    if (auto delegate = self->delegate_) ((*delegate).*callback)(*self);
  });
}

MXKLocalNetworkClassSessionAdvertiser& MXKLessonaryManager::advertiser() { return *advertiser_; }

// --- Active course ------------------------------------------------------------

FWFControlSessionIdentifierRef MXKLessonaryManager::sessionIdentifierForCourse(
    const FWFControlGroupIdentifier& course) const {
  // A computer without an address still hosts a session, under a made-up
  // leader address.
  const std::string address = IPAddressProvider_->IPAddress().value_or(mxk_randomIPv4AddressString());
  const auto leader = static_cast<std::uint32_t>(mxk_IPAddressIntegerValue(address));
  return std::make_shared<FWFControlSessionIdentifier>(course.organizationUUID(), course.groupID(), leader);
}

// Starts, switches or, with none, ends the class. Failure is possible only at the catalog lookup,
// before anything has changed; from there on the switch runs to its end. The old session is taken
// down first, then the new identifiers and token are set, and last the relay side, the event logs,
// the observers and the delegate are told, so that they read the new state.
bool MXKLessonaryManager::setActiveCourseIdentifier(const FWFControlGroupIdentifierRef& identifier, PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  mxk_lessonaryGeneral().info("Setting active course identifier to %{public}@",
                              identifier ? identifier->stringValue() : std::string("(null)"));
  std::shared_ptr<MXKCourse> course;
  if (identifier) {
    // Looked up before the comparison below, so even setting the course that is active already
    // fails once the catalog has lost it.
    course = catalogController_->courseWithIdentifier(*identifier);
    if (!course)
      return PFSetError(error, MXKErrorWithCodeAndUserInfo(MXKErrorCodeCourseNotFound,
                                                           {{"Identifier", PFValue(identifier->stringValue())}}));
  }
  // Setting the same course again keeps the session, its token and the connections. Two nones
  // count as equal too, so ending a class twice does nothing the second time.
  if (PFObjectsEqual(identifier, activeCourseIdentifier_)) return true;

  // The relay side is made with the first class (it holds the hub weakly).
  if (identifier) relayon_->setUpIfNeeded();
  // Computed once and used for both the advertiser and the observable value: a second call on a
  // computer without an address could give another identifier.
  auto sessionIdentifier = identifier ? sessionIdentifierForCourse(*identifier) : nullptr;
  // Paired with the didChange call further down; there must be no return between the two, or
  // observers would be left with a change that never ends.
  willChangeValueForKey(MXKActiveCourseIdentifierKey);
  invitations_->reset();

  // The service goes with the session: none stops it, a new one republishes it.
  auto& localNetwork = advertiser();
  // Browsing and the beacon are switched off before the new identifier is set, so the new service
  // does not start with what the old class had turned on.
  localNetwork.setIncludeNearbyStudents(false);
  localNetwork.setBroadcastsInvitationBeacon(false);
  localNetwork.setClassSessionIdentifier(sessionIdentifier);
  // Reports the nearby pairs as removed while `activeCourseIdentifier_` still names the old
  // course.
  setNearbyStudentDeviceManager(nullptr);

  std::shared_ptr<MXKStudentDeviceManager> enrolled;
  if (identifier) {
    // The identity getters read this session, so from here on they answer for the new class, or
    // with none once it has been reset.
    credentialAccessSession_ = catalogController_->credentialAccessSessionForCourseWithIdentifier(identifier);
    // The devices' certificates are read from the keychain, and the secure
    // set-up that trusts them made, once the class has answered and before
    // its devices arrive: the first connection would otherwise wait for all
    // of them.
    PFRunLoop::main().performBlock([connections = std::weak_ptr(connections_)] {
      if (auto deviceConnections = connections.lock()) deviceConnections->prepareToSecureDevices();
    });
    triggerNetworkActivity();
    enrolled = std::make_shared<MXKStudentDeviceManager>();
    // The roster is in place before the list is installed and observed. A course without a roster
    // gets an empty one.
    enrolled->setEnrolledStudentIdentifiers(course->studentIdentifiers().value_or(std::vector<std::string>{}));
  } else {
    credentialAccessSession_.reset();
    triggerNetworkActivity();
  }
  // Drops the old list: its pairs are reported as removed and their connections ended. The next
  // call ends the connections that belonged to no listed pair.
  setStudentDeviceManager(std::move(enrolled));
  connections_->invalidateAllConnectionManagers();
  // Untrusted connections of the old session have nothing left to ask for.
  connections_->dropConnectingTransports();

  // Announced before the token and the course are replaced, so code that runs in this announcement
  // still reads the old ones from the hub.
  setValueAnnouncing(MXKActiveSessionIdentifierKey, activeSessionIdentifier_, sessionIdentifier);
  // A new token for every change of class, ending included. A change of address does not pass here
  // and keeps the token.
  sessionToken_ = PFUUID::UUID().UUIDString();
  activeCourseIdentifier_ = identifier;
  // From here on the steps read the new course, session identifier and token from the hub, so they
  // must stay below the assignments above. The identity refresh in particular would stop or go on
  // according to the old course.
  sharedLinkManagerActiveCourseDidChange();
  relayon_->activeCourseDidChange();
  scheduleMentorixIdentityRefresh();

  // Needs the new list, which was installed above. The start date it answers is kept as that of
  // the class.
  activeCourseStartDate_ = eventLogs_->activeCourseDidChange(activeCourseIdentifier_, studentDeviceManager_,
                                                             weakAs<MXKLessonaryManager>(), dateProvider_->now());
  // Pairs seen under the old class must not count for the new one.
  allSeenStudentDevicePairs_.clear();
  didChangeValueForKey(MXKActiveCourseIdentifierKey);
  if (delegate_) delegate_->lessonaryManagerActiveCourseIdentifierDidChange(*this);

  connections_->resetAuthorizingClients();
  // Only a real end counts here; going from one class straight to another does not end the
  // activity.
  if (!identifier) activity_->classSessionDidEnd();
  return true;
}

// A timer that renews itself: each run asks the catalog to update the identities, then sets the
// next one. Cancelling first keeps a single timer when a class change comes between two runs, and
// without an active course the chain stops. The refresh also happens at once when a class starts,
// not only after the first interval.
void MXKLessonaryManager::scheduleMentorixIdentityRefresh() {
  if (mentorixIdentityRefresh_) mentorixIdentityRefresh_->cancel();
  mentorixIdentityRefresh_.reset();
  if (!activeCourseIdentifier_) return;
  catalogController_->updateMentorixIdentitiesIfNeeded();
  mentorixIdentityRefresh_ = PFRunLoop::main().scheduleTimer(kMentorixIdentityRefreshInterval, [this] {
    mentorixIdentityRefresh_.reset();
    scheduleMentorixIdentityRefresh();
  });
}

// Gives the active class a new identifier with the same organization and group but another leader
// address, then tells the advertiser and the relay side. Connections and device lists are left
// alone. Without a class the identifier is none before and after, and no network activity is
// triggered.
void MXKLessonaryManager::IPAddressDidChange() {
  PF_ASSERT_MAIN_THREAD();
  mxk_lessonaryGeneral().info("IP address did change to %{public}@",
                              IPAddressProvider_->IPAddress().value_or("(null)"));
  // The session follows the address; the token stays.
  auto sessionIdentifier = activeCourseIdentifier_ ? sessionIdentifierForCourse(*activeCourseIdentifier_) : nullptr;
  setValueAnnouncing(MXKActiveSessionIdentifierKey, activeSessionIdentifier_, sessionIdentifier);
  advertiser().setClassSessionIdentifier(sessionIdentifier);
  relayon_->classSessionIdentifierDidChange();
  if (sessionIdentifier) triggerNetworkActivity();
}

// A best effort: it does nothing before MXK is set up or without a permission service, and a
// refused request is only logged. No caller waits for the outcome.
void MXKLessonaryManager::triggerNetworkActivity() {
  if (!MXK::isSetUp()) return;
  auto permission = MXK::P()->networkPermission();
  if (!permission) return;
  if (!permission->requestNetworkPermissionForBundleIdentifierCompletion(MXKLessonaryCurrentPlatformBundleIdentifier(),
                                                                         [] {}))
    mxk_lessonaryGeneral().info("Failed to trigger network activity.");
}

// Compares the whole identifier, leader address included, so after a change of address an
// identifier from before no longer matches.
bool MXKLessonaryManager::isHostingSession(const FWFControlSessionIdentifier& session) const {
  return activeSessionIdentifier_ && activeSessionIdentifier_->isEqual(session);
}

std::shared_ptr<LSKIdentity> MXKLessonaryManager::activeMentorixIdentity() const {
  return credentialAccessSession_ ? credentialAccessSession_->mentorixActiveIdentity() : nullptr;
}

std::optional<std::string> MXKLessonaryManager::activeMentorixIdentityFingerprint() const {
  return credentialAccessSession_ ? credentialAccessSession_->mentorixActiveIdentityFingerprint() : std::nullopt;
}

std::shared_ptr<LSKIdentity> MXKLessonaryManager::stagedMentorixIdentity() const {
  return credentialAccessSession_ ? credentialAccessSession_->mentorixStagedIdentity() : nullptr;
}

std::optional<std::string> MXKLessonaryManager::stagedMentorixIdentityFingerprint() const {
  return credentialAccessSession_ ? credentialAccessSession_->mentorixStagedIdentityFingerprint() : std::nullopt;
}

std::shared_ptr<LSKCertificate> MXKLessonaryManager::activeCertificate() const {
  auto identity = activeMentorixIdentity();
  return identity ? identity->certificate() : nullptr;
}

// Answers whether a student with this `vorelID` is on the active course's roster. Without an
// active course, or when the catalog no longer has it, the answer is no and the error is dropped.
bool MXKLessonaryManager::isValidCertificateRequester(const std::string& vorelID) const {
  PFErrorRef ignored;
  if (!activeCourseIdentifier_) return false;
  auto students = studentsForCourseWithIdentifier(*activeCourseIdentifier_, &ignored);
  if (!students) return false;
  return std::any_of(students->begin(), students->end(),
                     [&](const auto& student) { return student->vorelID() == vorelID; });
}

bool MXKLessonaryManager::isTradingCertsUsingRelayon() const {
  if (!activeCourseIdentifier_) return false;
  auto course = catalogController_->courseWithIdentifier(*activeCourseIdentifier_);
  return course && course->shouldTransportCertificatesOverRelayon();
}

// --- Student device lists -----------------------------------------------------

void MXKLessonaryManager::setStudentDeviceManager(std::shared_ptr<MXKStudentDeviceManager> list) {
  installStudentDeviceList(studentDeviceManager_, studentDeviceManagerObservation_, std::move(list), true);
}

void MXKLessonaryManager::setNearbyStudentDeviceManager(std::shared_ptr<MXKStudentDeviceManager> list) {
  installStudentDeviceList(nearbyStudentDeviceManager_, nearbyStudentDeviceManagerObservation_, std::move(list), false);
}

// Swaps one of the two lists, class or nearby, with `slot` and `observation` naming the members to
// change. The old list's observation ends first, so its pairs are reported as removed once, by
// hand here. Then its devices are disconnected, the removals reported and the new list put in and
// observed. A null `list` just empties the slot.
void MXKLessonaryManager::installStudentDeviceList(std::shared_ptr<MXKStudentDeviceManager>& slot,
                                                   PFCancelableRef& observation,
                                                   std::shared_ptr<MXKStudentDeviceManager> list, bool enrolled) {
  if (observation) observation->cancel();
  observation.reset();
  // The slot is emptied before anything is reported, so a delegate that asks during the removals
  // finds no list rather than the one on its way out.
  if (auto old = std::exchange(slot, nullptr)) {
    const auto pairs = old->studentDevicePairs();
    for (const auto& pair : pairs)
      if (pair->deviceIdentifier()) connections_->invalidateConnectionOfDeviceWithIdentifier(*pair->deviceIdentifier());
    PFValue::Array removed;
    for (const auto& pair : pairs) removed.emplace_back(std::static_pointer_cast<PFObject>(pair));
    reportPairs(PFValue(std::move(removed)), enrolled, false);
  }
  slot = std::move(list);
  if (!slot) return;
  // The initial option reports pairs the list already holds, so they count as added like those
  // that come later. The handler captures the hub plainly; the token is cancelled when the list is
  // replaced and in the destructor.
  observation = slot->addObserver(
      MXKStudentDevicePairsKey,
      PFKeyValueObservingOptionInitial | PFKeyValueObservingOptionOld | PFKeyValueObservingOptionNew,
      [this, enrolled](const PFKeyValueChange& change) { studentDeviceListDidChange(change, enrolled); });
}

// Turns a change of the observed pairs into reports. A replacement reports the old pairs as
// removed before the new ones as added, so a device that stays but gets another student is seen
// leaving first.
void MXKLessonaryManager::studentDeviceListDidChange(const PFKeyValueChange& change, bool enrolled) {
  switch (change.kind) {
    case PFKeyValueChangeKind::Setting:
    case PFKeyValueChangeKind::Insertion:
      reportPairs(change.newValue, enrolled, true);
      break;
    case PFKeyValueChangeKind::Removal:
      reportPairs(change.oldValue, enrolled, false);
      break;
    case PFKeyValueChangeKind::Replacement:
      reportPairs(change.oldValue, enrolled, false);
      reportPairs(change.newValue, enrolled, true);
      break;
  }
}

// Calls the delegate once for each pair, but posts the notification once for the whole change, and
// only for the class list: two enrolled pairs arriving together give two delegate calls and one
// notification. An empty change gives neither. Without a delegate the notification still goes out.
void MXKLessonaryManager::reportPairs(const std::optional<PFValue>& pairs, bool enrolled, bool added) {
  const PFValue::Array* array = pairs ? pairs->arrayValue() : nullptr;
  if (!array || array->empty()) return;
  for (const auto& element : *array) {
    auto pair = element.objectAs<MXKStudentDevicePairIdentifier>();
    if (!pair || !delegate_) continue;
    if (enrolled && added) delegate_->lessonaryManagerDidAddActiveStudentDevicePair(*this, pair);
    if (enrolled && !added) delegate_->lessonaryManagerDidRemoveActiveStudentDevicePair(*this, pair);
    if (!enrolled && added) delegate_->lessonaryManagerDidAddNearbyStudentDevicePair(*this, pair);
    if (!enrolled && !added) delegate_->lessonaryManagerDidRemoveNearbyStudentDevicePair(*this, pair);
  }
  if (enrolled) postActiveStudentDevicePairsDidChange();
}

void MXKLessonaryManager::postActiveStudentDevicePairsDidChange() {
  PFNotificationCenter::defaultCenter().postNotificationName(MXKActiveStudentDevicePairsDidChangeNotification,
                                                             sharedAs<MXKLessonaryManager>());
}

// The roster of the nearby list: every student in the catalog, not just those of the active
// course.
std::vector<std::string> MXKLessonaryManager::studentIdentifiersOfCatalog() const {
  std::vector<std::string> identifiers;
  for (const auto& student : catalogController_->students()) identifiers.push_back(student->studentIdentifier());
  return identifiers;
}

// --- Nearby browsing and invitations ----------------------------------------

bool MXKLessonaryManager::startBrowseForNearbyStudentsWithError(PFErrorRef*) {
  invitations_->startBrowsingForNearbyStudents();
  return true;
}

bool MXKLessonaryManager::stopBrowsingForNearbyStudentsWithError(PFErrorRef* error) {
  return invitations_->stopBrowsingForNearbyStudents(error);
}

bool MXKLessonaryManager::startInvitationSessionWithDelegate(
    std::shared_ptr<MXKCourseInvitationSessionDelegate> delegate, PFErrorRef* error) {
  return invitations_->startInvitationSession(std::move(delegate), error);
}

bool MXKLessonaryManager::stopInvitationSessionWithError(PFErrorRef*) {
  invitations_->stopInvitationSession();
  return true;
}

// Called when browsing starts or stops. The list is ready before the advertiser lets nearby
// students in, and when browsing stops the advertiser is told first, so in both directions a
// device that arrives finds a list.
void MXKLessonaryManager::classSessionInvitationsNearbyBrowsingDidChange(bool browsing) {
  if (browsing) {
    auto nearby = std::make_shared<MXKStudentDeviceManager>();
    nearby->setEnrolledStudentIdentifiers(studentIdentifiersOfCatalog());
    setNearbyStudentDeviceManager(std::move(nearby));
    advertiser().setIncludeNearbyStudents(true);
    return;
  }
  advertiser().setIncludeNearbyStudents(false);
  setNearbyStudentDeviceManager(nullptr);
  // Devices that were here only as nearby students leave with the browse.
  for (const auto& manager : std::vector(connections_->connectionManagers())) {
    const auto& device = manager->device();
    const auto identifier = device ? device->identifier() : std::nullopt;
    // A device stays only if it has an identifier and the class list holds it. If the list holds
    // A, the managers of A and B and one still without a device leave just A. With no active class
    // all of them go.
    if (!identifier || !studentDeviceManager_ ||
        !studentDeviceManager_->studentDevicePairIdentifierForDeviceWithIdentifier(*identifier))
      manager->invalidate();
  }
}

void MXKLessonaryManager::classSessionInvitationsSetBroadcastsInvitationBeacon(bool broadcasts) {
  advertiser().setBroadcastsInvitationBeacon(broadcasts);
}

void MXKLessonaryManager::notifyBeamcastClassInfoForInvitationSessionToRouteWithUID(const std::string& routeUID) {
  if (delegate_) delegate_->lessonaryManagerWantsToBeamcastClassInfoForInvitationSessionWithRouteUID(*this, routeUID);
}

void MXKLessonaryManager::notifyExternalDisplayClassInfoForInvitationSessionToScreenWithIdentifier(
    const std::string& screenIdentifier) {
  if (delegate_)
    delegate_->lessonaryManagerWantsToExternalDisplayClassInfoForInvitationSessionToScreenWithIdentifier(
        *this, screenIdentifier);
}

// --- Requests to devices ------------------------------------------------------

std::shared_ptr<KXTRemoteTaskOperation> MXKLessonaryManager::taskOperationToPerformRequestOnStudentDevicePair(
    const std::shared_ptr<KXTTaskRequest>& request, const PairRef& pair) {
  PF_ASSERT_MAIN_THREAD();
  if (deviceRequestPerformer_) {
    if (auto operation = deviceRequestPerformer_(request, pair)) return operation;
  }
  const auto deviceIdentifier = pair ? pair->deviceIdentifier() : std::nullopt;
  // Looks the pair up by its device and then compares the whole pair. A caller that still holds a
  // pair for a device now paired with another student is turned away, and the request does not
  // reach the wrong student.
  auto listed = [&](const std::shared_ptr<MXKStudentDeviceManager>& list) {
    if (!list || !deviceIdentifier) return false;
    auto held = list->studentDevicePairIdentifierForDeviceWithIdentifier(*deviceIdentifier);
    return held && held->isEqual(*pair);
  };
  if (listed(studentDeviceManager_) || listed(nearbyStudentDeviceManager_)) {
    // Dereferencing the identifier is fine here: `listed` answers false when there is none. An
    // online manager that gives no operation falls through to the offline error.
    if (auto manager = onlineConnectionManagerForDeviceIdentifier(*deviceIdentifier))
      if (auto operation = manager->operationForRequest(request)) return operation;
  }
  return KXTRemoteTaskOperation::invalidRemoteTaskWithRequest(request, MXKError(MXKErrorCodeStudentDevicePairOffline));
}

// Goes by the device alone and does not ask either list, so it also reaches an online device that
// is not paired with a student there.
std::shared_ptr<KXTRemoteTaskOperation> MXKLessonaryManager::taskOperationToPerformRequestOnDeviceWithIdentifier(
    const std::shared_ptr<KXTTaskRequest>& request, const std::string& deviceIdentifier) {
  PF_ASSERT_MAIN_THREAD();
  if (auto manager = onlineConnectionManagerForDeviceIdentifier(deviceIdentifier))
    if (auto operation = manager->operationForRequest(request)) return operation;
  return KXTRemoteTaskOperation::invalidRemoteTaskWithRequest(request, LSKErrorWithCodeAndUserInfo(4));
}

// Keeps one share at a time and holds it weakly. The new operation is stored before the old one is
// cancelled, so code that runs on the cancellation already finds the new one. Setting the same
// operation again cancels nothing; setting none cancels the current one.
void MXKLessonaryManager::setCurrentShareOperation(const std::shared_ptr<KXTOperation>& operation) {
  PF_ASSERT_MAIN_THREAD();
  auto previous = currentShareOperation_.lock();
  currentShareOperation_ = operation;
  if (previous && previous != operation) previous->cancel();
}

// Ends the connection with an error that says the teacher did it. A device that is not online is
// passed over in silence.
void MXKLessonaryManager::disconnectDeviceWithIdentifier(const std::string& deviceIdentifier) {
  PF_ASSERT_MAIN_THREAD();
  if (auto manager = onlineConnectionManagerForDeviceIdentifier(deviceIdentifier))
    manager->invalidateWithError(LSKErrorWithCodeAndUserInfo(LSKErrorDeviceDisconnectedByTeacher));
}

// --- Queries ----------------------------------------------------------------

std::shared_ptr<MXKStudent> MXKLessonaryManager::invitedStudentWithIdentifier(const std::string& identifier) const {
  PF_ASSERT_MAIN_THREAD();
  const auto& session = invitations_->invitationSession();
  if (!session || catalogController_->studentWithIdentifier(identifier)) return nullptr;
  return session->inviteeStudentWithIdentifier(identifier);
}

// Follows the order of the roster, taking each student once and leaving out identifiers the
// catalog does not know: a roster of a, b, a, c without b in the catalog gives a, c. Only an
// unknown course is an error; an empty roster gives an empty list.
std::optional<std::vector<std::shared_ptr<MXKStudent>>> MXKLessonaryManager::studentsForCourseWithIdentifier(
    const FWFControlGroupIdentifier& identifier, PFErrorRef* error) const {
  PF_ASSERT_MAIN_THREAD();
  auto course = catalogController_->courseWithIdentifier(identifier);
  if (!course) {
    PFSetError(error, MXKErrorWithCodeAndUserInfo(MXKErrorCodeCourseNotFound,
                                                  {{"Identifier", PFValue(identifier.stringValue())}}));
    return std::nullopt;
  }
  std::vector<std::shared_ptr<MXKStudent>> students;
  std::set<std::string> seen;
  for (const auto& studentIdentifier : course->studentIdentifiers().value_or(std::vector<std::string>{})) {
    if (!seen.insert(studentIdentifier).second) continue;
    auto student = catalogController_->studentWithIdentifier(studentIdentifier);
    if (!student) continue;
    // The enrolment state holds for this answer only, so it is set on a copy and the catalog's own
    // student stays unchanged.
    auto copy = student->copy();
    copy->setEnrollmentState(2);
    students.push_back(std::move(copy));
  }
  return students;
}

// Pairs are kept for the active course alone. Another course, or no class at all, gives an empty
// list and no error.
std::vector<MXKLessonaryManager::PairRef> MXKLessonaryManager::studentDevicePairsForCourseWithIdentifier(
    const FWFControlGroupIdentifier& identifier) const {
  if (!activeCourseIdentifier_ || !activeCourseIdentifier_->isEqual(identifier) || !studentDeviceManager_) return {};
  return studentDeviceManager_->studentDevicePairs();
}

// Separates two empty cases: without a browse it fails with the not-browsing error, while a browse
// that has found nobody gives an empty list.
std::optional<std::vector<MXKLessonaryManager::PairRef>> MXKLessonaryManager::nearbyStudentDevicePairsWithError(
    PFErrorRef* error) const {
  if (!nearbyStudentDeviceManager_) {
    PFSetError(error, MXKError(MXKErrorCodeNotBrowsing));
    return std::nullopt;
  }
  return nearbyStudentDeviceManager_->studentDevicePairs();
}

// Only devices that are online are known here, and even an online manager may have no device yet,
// so callers must expect none.
std::shared_ptr<MXKDevice> MXKLessonaryManager::deviceWithIdentifier(
    const std::optional<std::string>& identifier) const {
  if (!identifier) return nullptr;
  auto manager = onlineConnectionManagerForDeviceIdentifier(*identifier);
  return manager ? manager->device() : nullptr;
}

// Counted afresh from the catalog at each call. Roster entries without a student in the catalog
// are left out.
std::size_t MXKLessonaryManager::countOfStudentsRequestingUnenrollment() const {
  if (!activeCourseIdentifier_) return 0;
  auto course = catalogController_->courseWithIdentifier(*activeCourseIdentifier_);
  if (!course) return 0;
  std::size_t count = 0;
  for (const auto& identifier : course->studentIdentifiers().value_or(std::vector<std::string>{})) {
    auto student = catalogController_->studentWithIdentifier(identifier);
    if (student && student->isRequestingUnenroll()) ++count;
  }
  return count;
}

// A snapshot gathered from the parts. Fields that depend on a class, a browse or an invitation are
// left at their defaults when there is none, so the two device counts stay unset without their
// lists.
std::shared_ptr<MXKLessonaryManagerState> MXKLessonaryManager::currentState() const {
  auto state = std::make_shared<MXKLessonaryManagerState>();
  if (activeSessionIdentifier_) state->setActiveSessionIdentifier(activeSessionIdentifier_->stringValue());
  state->setIdle(activity_->isIdle());
  state->setActivityAssertionCount(activity_->activityAssertionCount());
  state->setBrowsing(invitations_->isBrowsingForNearbyStudents());
  state->setPopulatedVSMData(catalogController_->hasPopulatedVSMData());
  if (studentDeviceManager_) {
    state->setEnrolledDeviceCount(static_cast<std::int64_t>(studentDeviceManager_->countOfStudentDevicePairs()));
    state->setEnrolledStudentCount(
        static_cast<std::int64_t>(studentDeviceManager_->enrolledStudentIdentifiers().size()));
  }
  if (nearbyStudentDeviceManager_)
    state->setNearbyDeviceCount(static_cast<std::int64_t>(nearbyStudentDeviceManager_->countOfStudentDevicePairs()));
  state->setActiveIdentityFingerprint(activeMentorixIdentityFingerprint());
  // The emptiness check guards `front()`: a certificate may carry no common name, and then the
  // field is left unset.
  if (auto certificate = activeCertificate(); certificate && !certificate->commonNames().empty())
    state->setCommonName(certificate->commonNames().front());
  state->setStagedIdentityFingerprint(stagedMentorixIdentityFingerprint());
  state->setIPAddress(IPAddressProvider_->IPAddress());
  if (const auto& invitation = invitations_->invitationSession())
    state->setInvitationSessionState(invitation->currentState());
  std::vector<MXKDeviceConnectionManagerStateRef> connections;
  for (const auto& manager : connections_->connectionManagers()) connections.push_back(manager->currentState());
  state->setDeviceConnectionManagerStates(std::move(connections));
  return state;
}

// --- Relay path (MXKClassSessionRelayonPath) ----------------------------------

std::shared_ptr<KXTOperation> MXKLessonaryManager::operationToInviteStudentVorelID(const std::string& vorelID) {
  return relayon_->operationToInviteStudentVorelID(vorelID);
}

// The source holds the hub weakly, so the relay side that keeps it does not keep the hub alive.
std::shared_ptr<MXKRelayonClassSessionProviding> MXKLessonaryManager::classSessionRelayonSessionSource() {
  return std::make_shared<MXKLessonaryManagerRelayonSessionSource>(weakAs<MXKLessonaryManager>());
}

std::weak_ptr<MXKRelayonClassSessionAdvertiserDelegate> MXKLessonaryManager::classSessionRelayonAdvertiserDelegate() {
  return weakAs<MXKLessonaryManager>();
}

std::shared_ptr<LSKCertificateExchangeBroadcastHandlerDelegate>
MXKLessonaryManager::classSessionRelayonCertificateResponder() {
  return connections_->certificateExchangeResponder();
}

bool MXKLessonaryManager::RelayonClassSessionAdvertiserDoesRosterContainStudentVorelIDForClassSessionIdentifier(
    MXKRelayonClassSessionAdvertiser&, const std::string& vorelID,
    const FWFControlSessionIdentifierRef& classSessionIdentifier) {
  // Three conditions, the cheap ones first: the identifier is given, it names the session hosted
  // now, and the student is on the active roster. A student asking about an earlier session is
  // refused even if enrolled.
  return classSessionIdentifier && isHostingSession(*classSessionIdentifier) && isValidCertificateRequester(vorelID);
}

void MXKLessonaryManager::RelayonClassSessionAdvertiserDidConnectToTaskClient(
    MXKRelayonClassSessionAdvertiser&, const std::shared_ptr<KXTTaskClient>& client) {
  // From here a client that came over the relay is in the hands of the same device connections
  // that take the advertiser's local ones.
  connections_->addDeviceConnectionTaskClient(client);
}

// --- Device connections host ----------------------------------------------------

std::shared_ptr<MXKCourseInvitationSessionDelegate> MXKLessonaryManager::classSessionConnectionsInvitationSession()
    const {
  return invitations_->invitationSession();
}

std::shared_ptr<MXKRelayonConnectionPipeSnake> MXKLessonaryManager::classSessionConnectionsRelayonPipeSnake() const {
  return relayon_->pipeSnake();
}

std::shared_ptr<MXKRelayonCertificateFetcher> MXKLessonaryManager::classSessionConnectionsRelayonCertificateFetcher() {
  // The fetcher exists once the relay side is set up, with the first class.
  relayon_->setUpIfNeeded();
  return relayon_->certificateFetcher();
}

void MXKLessonaryManager::classSessionConnectionsDeviceDidUpdate(const std::string& deviceIdentifier) {
  if (delegate_) delegate_->lessonaryManagerDidUpdateDeviceWithIdentifier(*this, deviceIdentifier);
}

void MXKLessonaryManager::classSessionConnectionsDeviceDidLeave(const std::string& deviceIdentifier) {
  if (delegate_) delegate_->lessonaryManagerDidRemoveDeviceWithIdentifier(*this, deviceIdentifier);
}

void MXKLessonaryManager::classSessionConnectionsStudentDidUpdate(const std::shared_ptr<MXKStudent>& student) {
  if (delegate_) delegate_->lessonaryManagerDidUpdateStudentUnenrollRequestState(*this, student);
}

// Remembers which pairs have come at any time in this class, in order of first arrival. Pairs are
// compared by value, so a device that reconnects with the same student adds nothing. The list is
// emptied at each change of class.
void MXKLessonaryManager::classSessionConnectionsEnrolledPairDidArrive(const PairRef& pair) {
  if (std::none_of(allSeenStudentDevicePairs_.begin(), allSeenStudentDevicePairs_.end(),
                   [&](const PairRef& seen) { return seen->isEqual(*pair); }))
    allSeenStudentDevicePairs_.push_back(pair);
}

void MXKLessonaryManager::classSessionConnectionsEnrolledPairIsOnline() {
  eventLogs_->fetcher()->activePairIdentifiersDidChange();
}

// --- Activity host --------------------------------------------------------------

bool MXKLessonaryManager::classSessionActivityHasLockedDevices() const { return connections_->hasLockedDevice(); }

// Both directions are passed to the advertiser, but connections are touched only on going idle.
// Leaving idle reconnects nothing from here.
void MXKLessonaryManager::classSessionActivityIdleDidChange(bool idle) {
  if (advertiser_) advertiser_->setIsIdle(idle);
  if (idle) connections_->disconnectLocalNetworkConnections();
}

// --- Activity (MXKClassSessionActivityMonitor) -------------------------------

bool MXKLessonaryManager::acquireApplicationActivityAssertion(MXKApplicationActivityAssertionRef assertion,
                                                              PFErrorRef* error) {
  return activity_->acquireApplicationActivityAssertion(std::move(assertion), error);
}

bool MXKLessonaryManager::releaseApplicationActivityAssertionWithIdentifier(const PFUUID& identifier,
                                                                            PFErrorRef* error) {
  return activity_->releaseApplicationActivityAssertionWithIdentifier(identifier, error);
}

bool MXKLessonaryManager::canAcquireApplicationActivityAssertion(const MXKApplicationActivityAssertion& assertion,
                                                                 PFErrorRef* error) const {
  return activity_->canAcquireApplicationActivityAssertion(assertion, error);
}

void MXKLessonaryManager::acquireInternalActivityAssertion() { activity_->acquireInternalActivityAssertion(); }

bool MXKLessonaryManager::releaseInternalActivityAssertion(PFErrorRef* error) {
  return activity_->releaseInternalActivityAssertion(error);
}

void MXKLessonaryManager::revokeTimeOutsForPID(std::int32_t pid) { activity_->revokeTimeOutsForPID(pid); }

// --- Catalog controller -------------------------------------------------------

void MXKLessonaryManager::courseCatalogControllerMentorixIdentitiesDidChange(MXKCourseCatalogController&) {}

// Brings the class in line with the changed catalog at once, then tells the delegate in a later
// turn. While the active course still exists its roster goes to the device list; if it has been
// removed, the class ends within this call, so the delegate hears of the ended class before it
// hears of the changed courses.
void MXKLessonaryManager::courseCatalogControllerCoursesDidChange(MXKCourseCatalogController&) {
  PF_ASSERT_MAIN_THREAD();
  auto course = activeCourseIdentifier_ ? catalogController_->courseWithIdentifier(*activeCourseIdentifier_) : nullptr;
  if (course) {
    // The roster is replaced before the online devices are paired again, because the pairing has
    // to find the new students in it.
    if (studentDeviceManager_)
      studentDeviceManager_->setEnrolledStudentIdentifiers(
          course->studentIdentifiers().value_or(std::vector<std::string>{}));
    // The roster may have changed under the devices that are here.
    connections_->pairOnlineDevicesAgain();
    // Students enrolled just now connect in a moment: their certificates
    // are read from the keychain and the secure set-up that trusts them is
    // made while the enrolment still holds them (read again, each would be
    // decoded again) and before they arrive, not in the first one's accept.
    if (!secureSetUp_) {
      std::weak_ptr<MXKClassSessionDeviceConnections> weakConnections = connections_;
      secureSetUp_ = std::make_shared<MXKNextRunLoopTurnBlockScheduler>([weakConnections] {
        if (auto deviceConnections = weakConnections.lock()) deviceConnections->prepareToSecureDevices();
      });
    }
    secureSetUp_->scheduleInvocation();
  } else if (activeCourseIdentifier_) {
    // A removed course cannot stay the active class.
    mxk_lessonaryGeneral().info("Nilling out active course %{public}@ because it no longer exists in the catalog",
                                activeCourseIdentifier_->stringValue());
    (void)setActiveCourseIdentifier(nullptr, nullptr);  // ending the class never fails
  }
  if (!coursesRelay_) coursesRelay_ = makeRelay(&MXKLessonaryManagerDelegate::lessonaryManagerDidUpdateCourses);
  coursesRelay_->scheduleInvocation();
}

void MXKLessonaryManager::courseCatalogControllerGroupsDidChange(MXKCourseCatalogController&) {
  PF_ASSERT_MAIN_THREAD();
  // Built by hand rather than with `makeRelay`, because this turn also posts an in-process
  // notification. The delegate hears first, and the notification goes out even when there is no
  // delegate.
  if (!groupsRelay_) {
    std::weak_ptr<MXKLessonaryManager> weakSelf = weakAs<MXKLessonaryManager>();
    groupsRelay_ = std::make_shared<MXKNextRunLoopTurnBlockScheduler>([weakSelf] {
      auto self = weakSelf.lock();
      if (!self) return;
      if (auto delegate = self->delegate_) delegate->lessonaryManagerDidUpdateGroups(*self);
      PFNotificationCenter::defaultCenter().postNotificationName(MXKGroupsDidChangeInProcessNotificationName, self);
    });
  }
  groupsRelay_->scheduleInvocation();
}

void MXKLessonaryManager::courseCatalogControllerStudentsDidChange(MXKCourseCatalogController&) {
  PF_ASSERT_MAIN_THREAD();
  // The nearby list matches devices against the whole catalog, so it follows the students here,
  // while the class list follows the course roster.
  if (nearbyStudentDeviceManager_)
    nearbyStudentDeviceManager_->setEnrolledStudentIdentifiers(studentIdentifiersOfCatalog());
  if (!studentsRelay_) studentsRelay_ = makeRelay(&MXKLessonaryManagerDelegate::lessonaryManagerDidUpdateStudents);
  studentsRelay_->scheduleInvocation();
}

void MXKLessonaryManager::courseCatalogControllerDeviceGroupsDidChange(MXKCourseCatalogController&) {}

void MXKLessonaryManager::courseCatalogControllerCourseAuxiliaryInfoDidChange(MXKCourseCatalogController&) {
  PF_ASSERT_MAIN_THREAD();
  if (!auxiliaryInfoRelay_)
    auxiliaryInfoRelay_ = makeRelay(&MXKLessonaryManagerDelegate::lessonaryManagerDidUpdateAuxiliaryInfo);
  auxiliaryInfoRelay_->scheduleInvocation();
}

// Only pairs of the class list are reported. A change on a nearby device, or on one with no pair
// in the class, is passed over.
void MXKLessonaryManager::studentPermissionsDidChange(const std::string& deviceIdentifier) {
  if (!studentDeviceManager_ || !delegate_) return;
  if (auto pair = studentDeviceManager_->studentDevicePairIdentifierForDeviceWithIdentifier(deviceIdentifier))
    delegate_->lessonaryManagerPermissionsDidChangeForStudentWithIdentifier(*this, pair);
}
