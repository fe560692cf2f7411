#pragma once
// The daemon's class session hub. Main thread.
//
// It holds the active course and the identity of its class session (session
// identifier and token), advertises the class on the local network, owns one
// device connection manager per connecting device and pairs each device with
// an enrolled or (while somebody browses) a nearby student, hands out
// operations that carry a request to one pair's device, and reports every
// change to its delegate. Its other jobs are parts it owns, each with its own
// state and a small host interface back to the hub: the activity assertions,
// idle state and exit (MXKClassSessionActivityMonitor), the event logs
// (MXKClassSessionEventLogs), nearby browsing and the invitation slot
// (MXKClassSessionInvitations) and the relay path
// (MXKClassSessionRelayonPath); the hub keeps the whole interface and
// delegates. The catalog controller's changes are relayed to the delegate
// each kind at most once per turn of the main loop, so one request that
// changes a catalog several times posts one notification of each kind.
//
// Every change of the active course (to another course or to none) drops
// every connection, pair, nearby browse and the invitation session, makes a
// new session token and deletes the event-log database.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKActiveClassProviding.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/classsession/MXKApplicationActivityAssertionTable.h"
#include "MentorixKit/classsession/MXKEventLogFetcherDelegate.h"
#include "MentorixKit/core/timers/MXKDateProviding.h"
#include "MentorixKit/classsession/MXKAuthorizingClientTracker.h"
#include "MentorixKit/classsession/MXKClassSessionActivityMonitor.h"
#include "MentorixKit/classsession/MXKClassSessionDeviceConnections.h"
#include "MentorixKit/classsession/MXKClassSessionEventLogs.h"
#include "MentorixKit/classsession/MXKClassSessionInvitations.h"
#include "MentorixKit/classsession/MXKClassSessionRelayonPath.h"
#include "MentorixKit/classsession/MXKDeviceConnectionManagerDelegate.h"
#include "MentorixKit/classsession/MXKLocalNetworkClassSessionAdvertiser.h"
#include "MentorixKit/classsession/MXKLocalNetworkClassSessionAdvertiserDelegate.h"
#include "MentorixKit/classsession/MXKRelayonCertificateFetcher.h"
#include "MentorixKit/classsession/MXKRelayonClassSessionAdvertiser.h"
#include "MentorixKit/classsession/MXKSharedLinkInbox.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/fleetwise/FWFControlSessionIdentifier.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"
#include "platform/foundation/PFScreenBlanking.h"
#include "platform/foundation/PFUUID.h"
#include "platform/kestrix/KXTRemoteTransportDelegate.h"
#include "platform/lessonarykit/transport/LSKIPAddressProviding.h"
#include "platform/lessonarykit/LSKTimerPrimitives.h"

class KXTOperation;
class KXTRemoteTaskOperation;
class KXTRemoteTransport;
class KXTTaskClient;
class KXTTaskRequest;
class LSKDevice;
class LSKIdentity;
class LSKCertificate;
class LSKCertificateExchangeBroadcastHandler;
class LSKRelayonAddressTranslator;
class LSKRelayonMessageBroadcaster;
class LSKRelayonPrimitives;
class MXKApplicationActivityAssertion;
class MXKConcreteRelayonRequirements;
class MXKCourseInvitationSessionDelegate;
class MXKCredentialAccessSession;
class MXKDevice;
class MXKDeviceConnectionManager;
class MXKEventLogStoring;
class MXKKernixNotificationSubscription;
class MXKLessonaryManagerDelegate;
class MXKLessonaryManagerState;
class MXKNextRunLoopTurnBlockScheduler;
class MXKRelayonCertificateExchangeResponder;
class MXKRelayonClassSessionProviding;
class MXKRelayonConnectionPipeSnake;
class MXKStudent;
class MXKStudentDeviceManager;
class MXKStudentDevicePairIdentifier;
class MXKUntrustedDeviceConnectionManager;

// What the hub is made with besides its catalog: the activity rules and the
// services a test or a program replaces.
struct MXKLessonaryManagerConfiguration {
  MXKLessonaryManagerConfiguration(MXKLessonaryManagerActivityConfiguration activityConfiguration = {})  // NOLINT
      : activity(std::move(activityConfiguration)) {}
  MXKLessonaryManagerActivityConfiguration activity;
  // The class-session ports, discovery backend and timers of the
  // local-network advertiser.
  MXKLocalNetworkClassSessionAdvertiser::Configuration localNetwork;
  // This computer's address; the platform's interfaces when not given.
  std::shared_ptr<LSKIPAddressProviding> IPAddressProvider;
  // The event-log store; "EventLogs.db" in Library/EventLogs when not given.
  std::shared_ptr<MXKEventLogStoring> eventLogStore;
  // The teacher's clock for the session's dates and the event logs; the
  // current date when not given.
  std::shared_ptr<MXKDateProviding> dateProvider;
  // Fetches the records of the apps a stored event log names (the daemon's
  // installed-application cache); nothing is fetched when not given.
  MXKEventLogFetcher::ApplicationCacheWarmer applicationCacheWarmer;
  // The relay path.
  MXKLessonaryManagerRelayonConfiguration relayon;
};

// Posted on the default centre by the hub (the object) when the active
// student-device pairs of the class change.
inline constexpr const char* MXKActiveStudentDevicePairsDidChangeNotification =
    "MXKActiveStudentDevicePairsDidChangeNotification";
// Posted in the daemon (object: the hub) when the catalog's groups changed.
inline constexpr const char* MXKGroupsDidChangeInProcessNotificationName = "MXKGroupsDidChangeNotificationName";
// The observable keys of the hub.
inline constexpr const char* MXKActiveCourseIdentifierKey = "activeCourseIdentifier";
inline constexpr const char* MXKActiveSessionIdentifierKey = "activeSessionIdentifier";

class MXKLessonaryManager : public PFObject,
                            public PFObservable,
                            public MXKActiveClassProviding,
                            public MXKCourseCatalogControllerDelegate,
                            public MXKRelayonClassSessionAdvertiserDelegate,
                            public MXKEventLogFetcherDelegate,
                            private MXKClassSessionDeviceConnectionsHost,
                            private MXKClassSessionActivityHost,
                            private MXKClassSessionInvitationsHost,
                            private MXKClassSessionRelayonHost {
 public:
  using DeviceRequestPerformer = std::function<std::shared_ptr<KXTRemoteTaskOperation>(
      const std::shared_ptr<KXTTaskRequest>& request, const std::shared_ptr<MXKStudentDevicePairIdentifier>& pair)>;
  using ActivityConfiguration = MXKLessonaryManagerActivityConfiguration;
  using Configuration = MXKLessonaryManagerConfiguration;
  using PairRef = std::shared_ptr<MXKStudentDevicePairIdentifier>;
  using ManagerRef = std::shared_ptr<MXKDeviceConnectionManager>;

  // Seconds after launch at which the desktop daemon ends when no app took
  // an activity assertion.
  static constexpr double kLaunchExitTimeOut = MXKClassSessionActivityMonitor::kLaunchExitTimeOut;
  // How long a student who lost its untrusted connections still counts as
  // authorizing.
  static constexpr double kAuthorizingDisconnectDelay = MXKClassSessionDeviceConnections::kAuthorizingDisconnectDelay;
  // How often the teacher identities are looked at again while a class runs.
  static constexpr double kMentorixIdentityRefreshInterval = 86400.0;

  explicit MXKLessonaryManager(std::shared_ptr<MXKCourseCatalogController> catalogController,
                               Configuration configuration = {});
  ~MXKLessonaryManager() override;

  const std::shared_ptr<MXKCourseCatalogController>& catalogController() const { return catalogController_; }

  std::shared_ptr<MXKLessonaryManagerDelegate> delegate() const { return delegate_; }
  void setDelegate(std::shared_ptr<MXKLessonaryManagerDelegate> delegate) { delegate_ = std::move(delegate); }

  // The snapshot of the hub for the state dump.
  std::shared_ptr<MXKLessonaryManagerState> currentState() const;
  std::string description() const override;
  PFValue valueForKey(std::string_view key) const override;

  // --- Active course and session --------------------------------------------

  // The active class; none when no class is active.
  const FWFControlGroupIdentifierRef& activeCourseIdentifier() const override { return activeCourseIdentifier_; }
  // None ends the active class. An unknown course is error 10 and changes
  // nothing; the course already active changes nothing.
  [[nodiscard]] bool setActiveCourseIdentifier(const FWFControlGroupIdentifierRef& identifier,
                                               PFErrorRef* error) override;
  const FWFControlSessionIdentifierRef& activeSessionIdentifier() const { return activeSessionIdentifier_; }
  // A random UUID's text, new with every change of the active course.
  const std::optional<std::string>& sessionToken() const { return sessionToken_; }
  const std::optional<PFDate>& activeCourseStartDate() const { return activeCourseStartDate_; }
  bool isHostingSession(const FWFControlSessionIdentifier& session) const;
  const std::shared_ptr<MXKEventLogStoring>& eventLogStore() const { return eventLogs_->store(); }
  PFValue::Dictionary eventLogStoreDebugInfo() const { return eventLogs_->store()->debugInfo(); }
  const std::shared_ptr<MXKEventLogFetcher>& eventLogFetcher() const { return eventLogs_->fetcher(); }
  // The teacher's clock (the configuration's date provider).
  PFDate currentDate() const { return dateProvider_->now(); }
  const std::shared_ptr<LSKIPAddressProviding>& IPAddressProvider() const { return IPAddressProvider_; }

  // The teacher identity of the active course, through its credential session.
  std::shared_ptr<LSKIdentity> activeMentorixIdentity() const;
  std::optional<std::string> activeMentorixIdentityFingerprint() const;
  std::shared_ptr<LSKIdentity> stagedMentorixIdentity() const;
  std::optional<std::string> stagedMentorixIdentityFingerprint() const;
  std::shared_ptr<LSKCertificate> activeCertificate() const;
  // Whether some student of the active course has this directory account.
  bool isValidCertificateRequester(const std::string& vorelID) const;
  // Whether the active course trades its certificates over the relay.
  bool isTradingCertsUsingRelayon() const;

  // --- Nearby browsing and invitations --------------------------------------

  [[nodiscard]] bool startBrowseForNearbyStudentsWithError(PFErrorRef* error);
  // Error 5 when nobody browses.
  [[nodiscard]] bool stopBrowsingForNearbyStudentsWithError(PFErrorRef* error);
  bool isBrowsingForNearbyStudents() const { return invitations_->isBrowsingForNearbyStudents(); }
  // Error 15 while another session runs (which is kept).
  [[nodiscard]] bool startInvitationSessionWithDelegate(std::shared_ptr<MXKCourseInvitationSessionDelegate> delegate,
                                                        PFErrorRef* error);
  [[nodiscard]] bool stopInvitationSessionWithError(PFErrorRef* error);
  bool invitationSessionIsActive() const { return invitations_->invitationSession() != nullptr; }
  void notifyBeamcastClassInfoForInvitationSessionToRouteWithUID(const std::string& routeUID);
  void notifyExternalDisplayClassInfoForInvitationSessionToScreenWithIdentifier(const std::string& screenIdentifier);

  // --- Requests to devices ---------------------------------------------------

  // An operation that sends `request` to the pair's device: the pair must be
  // in the enrolled or the nearby list and its device online; otherwise the
  // operation fails with error 4 (offline).
  std::shared_ptr<KXTRemoteTaskOperation> taskOperationToPerformRequestOnStudentDevicePair(
      const std::shared_ptr<KXTTaskRequest>& request, const PairRef& pair) override;
  // The same by device; LessonaryKit error 4 without an online connection.
  std::shared_ptr<KXTRemoteTaskOperation> taskOperationToPerformRequestOnDeviceWithIdentifier(
      const std::shared_ptr<KXTTaskRequest>& request, const std::string& deviceIdentifier);
  // The share that tracking requests may follow, held weakly; none once it
  // has gone. Making another share current cancels the one before.
  std::shared_ptr<KXTOperation> currentShareOperation() const { return currentShareOperation_.lock(); }
  void setCurrentShareOperation(const std::shared_ptr<KXTOperation>& operation);
  // Ends the device's online connection, telling it LessonaryKit error 130.
  void disconnectDeviceWithIdentifier(const std::string& deviceIdentifier);
  // A stand-in that carries pair requests before the device connections
  // (tests); empty restores the connections.
  void setDeviceRequestPerformer(DeviceRequestPerformer performer) { deviceRequestPerformer_ = std::move(performer); }

  // --- Queries ---------------------------------------------------------------

  // Copies of the course's enrolled students, marked as enrolled (state 2);
  // an unknown course is error 10.
  [[nodiscard]] std::optional<std::vector<std::shared_ptr<MXKStudent>>> studentsForCourseWithIdentifier(
      const FWFControlGroupIdentifier& identifier, PFErrorRef* error) const override;
  std::shared_ptr<MXKStudent> invitedStudentWithIdentifier(const std::string& identifier) const override;
  // The enrolled pairs of the active class; empty for any other course.
  std::vector<PairRef> studentDevicePairsForCourseWithIdentifier(
      const FWFControlGroupIdentifier& identifier) const override;
  // Error 5 when nobody browses.
  [[nodiscard]] std::optional<std::vector<PairRef>> nearbyStudentDevicePairsWithError(PFErrorRef* error) const;
  // The devices of every online connection.
  std::vector<std::shared_ptr<MXKDevice>> connectedDevices() const { return connections_->connectedDevices(); }
  // The placeholder devices of students authorizing over untrusted connections.
  std::vector<std::shared_ptr<MXKDevice>> authorizingDevices() const { return connections_->authorizingDevices(); }
  std::shared_ptr<MXKDevice> deviceWithIdentifier(const std::optional<std::string>& identifier) const;
  // Every enrolled pair accepted since the active course was set.
  std::vector<PairRef> allSeenStudentDevicePairs() const { return allSeenStudentDevicePairs_; }
  // Students of the active course who asked to leave it.
  std::size_t countOfStudentsRequestingUnenrollment() const;
  const std::shared_ptr<MXKStudentDeviceManager>& studentDeviceManager() const { return studentDeviceManager_; }
  const std::shared_ptr<MXKStudentDeviceManager>& nearbyStudentDeviceManager() const {
    return nearbyStudentDeviceManager_;
  }
  const std::shared_ptr<MXKCredentialAccessSession>& credentialAccessSession() const {
    return credentialAccessSession_;
  }

  // --- Activity, idle and exit (MXKClassSessionActivityMonitor) -------------

  // Holds the daemon alive for an app. An identifier already held or a
  // keep-alive time-out outside 0 to 3600 s is refused (LessonaryKit error
  // 2 naming "request.assertionIdentifier" or "request.keepAliveTimeOut")
  // and holds nothing.
  [[nodiscard]] bool acquireApplicationActivityAssertion(MXKApplicationActivityAssertionRef assertion,
                                                         PFErrorRef* error = nullptr);
  // Ends an app's assertion and arms its keep-alive exit. Releasing more
  // than was acquired changes nothing and answers LessonaryKit error 2
  // naming "assertionIdentifier".
  [[nodiscard]] bool releaseApplicationActivityAssertionWithIdentifier(const PFUUID& identifier,
                                                                       PFErrorRef* error = nullptr);
  // Whether acquireApplicationActivityAssertion would take this assertion;
  // the error as it would give it otherwise.
  [[nodiscard]] bool canAcquireApplicationActivityAssertion(const MXKApplicationActivityAssertion& assertion,
                                                            PFErrorRef* error = nullptr) const;
  std::int64_t activityAssertionCount() const { return activity_->activityAssertionCount(); }
  const MXKApplicationActivityAssertionTable& activityAssertionTable() const {
    return activity_->activityAssertionTable();
  }
  // While at least one app assertion is held.
  bool adminApplicationIsActive() const { return activity_->adminApplicationIsActive(); }
  // Keeps the daemon from idling while the hub's own work runs; never arms
  // or prevents an exit. Releasing more than was acquired changes nothing
  // and answers an error.
  void acquireInternalActivityAssertion();
  [[nodiscard]] bool releaseInternalActivityAssertion(PFErrorRef* error = nullptr);
  std::int64_t internalActivityAssertionCount() const { return activity_->internalActivityAssertionCount(); }
  // The app's assertions no longer keep the daemon alive once released.
  void revokeTimeOutsForPID(std::int32_t pid);
  // Idle: the screen has been blanked for "ApplicationIdleTimeout" with no
  // assertion held and no locked device. Local-network connections are
  // dropped and the beacon says so.
  bool isIdle() const { return activity_->isIdle(); }
  // As last read from the screen-blanked notification; blanked until read.
  bool isScreenBlanked() const { return activity_->isScreenBlanked(); }
  // Shared links received while no app was active; reset when one becomes active.
  std::int64_t countOfReceivedSharedLinksInBackground() const {
    return activity_->countOfReceivedSharedLinksInBackground();
  }

  // --- Shared-links inbox (MXKLessonaryManagerSharedLinks.cpp) --------------

  // The inbox of what students share; the daemon makes it with the hub.
  const std::shared_ptr<MXKSharedLinkInbox>& sharedLinkManager() const { return sharedLinkManager_; }
  // Keeps it and hands it the active course and that course's device
  // mapping, now and at every change of the active course.
  void setSharedLinkManager(std::shared_ptr<MXKSharedLinkInbox> manager);
  // What the inbox changed, as a collection of items answering "identifier",
  // forwarded to the delegate. Additions while no app is active count
  // towards the badge.
  void sharedLinkManagerDidAddLinks(const PFValue& links, std::int64_t count);
  void sharedLinkManagerDidUpdateLinks(const PFValue& links);
  void sharedLinkManagerDidDeleteLinks(const PFValue& links);

  // --- Device connections and pairing (MXKClassSessionDeviceConnections) ---

  // Every live connection manager, connected or not, in the order made.
  const std::vector<ManagerRef>& connectionManagers() const { return connections_->connectionManagers(); }
  // Those that reported a connection; their number meets the limit.
  const std::vector<ManagerRef>& connectedConnectionManagers() const {
    return connections_->connectedConnectionManagers();
  }
  // The accepted manager of an online device.
  ManagerRef onlineConnectionManagerForDeviceIdentifier(const std::string& deviceIdentifier) const {
    return connections_->onlineConnectionManagerForDeviceIdentifier(deviceIdentifier);
  }
  // Local-network transports being secured.
  std::size_t connectingTransportCount() const { return connections_->connectingTransportCount(); }
  const std::shared_ptr<MXKLocalNetworkClassSessionAdvertiser>& localNetworkAdvertiser() const { return advertiser_; }
  const std::shared_ptr<MXKAuthorizingClientTracker>& authorizingClientTracker() const {
    return connections_->authorizingClientTracker();
  }
  // "MaxConcurrentConnections" (a negative value: no limit) against the
  // connected managers.
  bool hasReachedMaxConcurrentConnections() const { return connections_->hasReachedMaxConcurrentConnections(); }
  // A connected transport of a device (a secured local-network one, or any
  // transport a test hands over): a new manager connects over it.
  void addDeviceConnectionTransport(const KXTTransportRef& transport) {
    connections_->addDeviceConnectionTransport(transport);
  }
  // A device's task client whose connection came through the relay
  // handshake: a new manager takes the connection over.
  void addDeviceConnectionTaskClient(const std::shared_ptr<KXTTaskClient>& client) {
    connections_->addDeviceConnectionTaskClient(client);
  }
  // Re-sends itself to the main thread when called elsewhere.
  void invalidateConnectionManager(const ManagerRef& manager) { connections_->invalidateConnectionManager(manager); }
  // A student begins or gives up authorizing over untrusted connections, as
  // the authorizing tracker reports it.
  void authorizingClientTrackerClientDidBeginAuthorizing(MXKAuthorizingClientTracker& tracker,
                                                         const MXKAuthorizingStudentIdentifierRef& client) {
    connections_->authorizingClientTrackerClientDidBeginAuthorizing(tracker, client);
  }
  void authorizingClientTrackerClientDidGiveUpAuthorizing(MXKAuthorizingClientTracker& tracker,
                                                          const MXKAuthorizingStudentIdentifierRef& client) {
    connections_->authorizingClientTrackerClientDidGiveUpAuthorizing(tracker, client);
  }

  // --- Relay path (MXKClassSessionRelayonPath) ------------------------------
  // Set up when a class first becomes active; off without relay primitives.

  bool isRelayonPathAvailable() const { return relayon_->isAvailable(); }
  // Why the relay path is off (LessonaryKit 39 without a relay service, or
  // the setting's error); none while it is on or not yet set up.
  const PFErrorRef& relayonUnavailableError() const { return relayon_->unavailableError(); }
  // An operation that invites the student account to the active class over
  // the relay when run (the caller enqueues it); with the relay path off,
  // one that fails with the reason.
  std::shared_ptr<KXTOperation> operationToInviteStudentVorelID(const std::string& vorelID);
  const std::shared_ptr<MXKConcreteRelayonRequirements>& relayonRequirements() const {
    return relayon_->requirements();
  }
  const std::shared_ptr<MXKRelayonClassSessionAdvertiser>& relayonAdvertiser() const { return relayon_->advertiser(); }
  const std::shared_ptr<MXKRelayonCertificateFetcher>& relayonCertificateFetcher() const {
    return relayon_->certificateFetcher();
  }
  const std::shared_ptr<MXKRelayonConnectionPipeSnake>& relayonPipeSnake() const { return relayon_->pipeSnake(); }
  // The handler of certificate requests over the relay, while the active
  // class trades its certificates over the relay.
  const std::shared_ptr<LSKCertificateExchangeBroadcastHandler>& certificateExchangeBroadcastHandler() const {
    return relayon_->certificateExchangeHandler();
  }

  // Catalog controller delegate.
  void courseCatalogControllerMentorixIdentitiesDidChange(MXKCourseCatalogController& controller) override;
  void courseCatalogControllerCoursesDidChange(MXKCourseCatalogController& controller) override;
  void courseCatalogControllerGroupsDidChange(MXKCourseCatalogController& controller) override;
  void courseCatalogControllerStudentsDidChange(MXKCourseCatalogController& controller) override;
  void courseCatalogControllerDeviceGroupsDidChange(MXKCourseCatalogController& controller) override;
  void courseCatalogControllerCourseAuxiliaryInfoDidChange(MXKCourseCatalogController& controller) override;

  // Relay advertiser delegate: a student of the session's course by account,
  // and a device connected through the relay.
  bool RelayonClassSessionAdvertiserDoesRosterContainStudentVorelIDForClassSessionIdentifier(
      MXKRelayonClassSessionAdvertiser& advertiser, const std::string& vorelID,
      const FWFControlSessionIdentifierRef& classSessionIdentifier) override;
  void RelayonClassSessionAdvertiserDidConnectToTaskClient(MXKRelayonClassSessionAdvertiser& advertiser,
                                                           const std::shared_ptr<KXTTaskClient>& client) override;

  // Event-log fetcher delegate (MXKLessonaryManagerEventLogs.cpp): the pair
  // routing, the internal activity assertion, the enrolled pairs that are
  // online and a connected device's platform.
  std::shared_ptr<KXTRemoteTaskOperation> eventLogFetcherNeedsOperationForRequestOnStudentDevicePair(
      MXKEventLogFetcher& fetcher, const std::shared_ptr<KXTTaskRequest>& request, const PairRef& pair) override;
  void eventLogFetcherNeedsToAcquireActivityAssertion(MXKEventLogFetcher& fetcher) override;
  void eventLogFetcherNeedsToReleaseActivityAssertion(MXKEventLogFetcher& fetcher) override;
  std::vector<PairRef> eventLogFetcherNeedsActivePairIdentifiers(MXKEventLogFetcher& fetcher) override;
  std::uint64_t eventLogFetcherNeedsPlatformForDevice(MXKEventLogFetcher& fetcher,
                                                      const std::string& deviceIdentifier) override;

 private:
  // Active course.
  FWFControlSessionIdentifierRef sessionIdentifierForCourse(const FWFControlGroupIdentifier& course) const;
  void IPAddressDidChange();
  void triggerNetworkActivity();
  void scheduleMentorixIdentityRefresh();
  MXKLocalNetworkClassSessionAdvertiser& advertiser();
  void setStudentDeviceManager(std::shared_ptr<MXKStudentDeviceManager> list);
  void setNearbyStudentDeviceManager(std::shared_ptr<MXKStudentDeviceManager> list);
  void installStudentDeviceList(std::shared_ptr<MXKStudentDeviceManager>& slot, PFCancelableRef& observation,
                                std::shared_ptr<MXKStudentDeviceManager> list, bool enrolled);
  void studentDeviceListDidChange(const PFKeyValueChange& change, bool enrolled);
  void reportPairs(const std::optional<PFValue>& pairs, bool enrolled, bool added);
  std::vector<std::string> studentIdentifiersOfCatalog() const;
  void studentPermissionsDidChange(const std::string& deviceIdentifier);

  // Device connections host.
  const FWFControlGroupIdentifierRef& classSessionConnectionsActiveCourse() const override {
    return activeCourseIdentifier_;
  }
  const FWFControlSessionIdentifierRef& classSessionConnectionsSessionIdentifier() const override {
    return activeSessionIdentifier_;
  }
  const std::optional<std::string>& classSessionConnectionsSessionToken() const override { return sessionToken_; }
  const std::shared_ptr<MXKCredentialAccessSession>& classSessionConnectionsCredentials() const override {
    return credentialAccessSession_;
  }
  bool classSessionConnectionsTradesCertificatesOverRelayon() const override { return isTradingCertsUsingRelayon(); }
  const std::shared_ptr<MXKStudentDeviceManager>& classSessionConnectionsEnrolledList() const override {
    return studentDeviceManager_;
  }
  const std::shared_ptr<MXKStudentDeviceManager>& classSessionConnectionsNearbyList() const override {
    return nearbyStudentDeviceManager_;
  }
  std::shared_ptr<MXKCourseInvitationSessionDelegate> classSessionConnectionsInvitationSession() const override;
  std::shared_ptr<MXKRelayonConnectionPipeSnake> classSessionConnectionsRelayonPipeSnake() const override;
  std::shared_ptr<MXKRelayonCertificateFetcher> classSessionConnectionsRelayonCertificateFetcher() override;
  void classSessionConnectionsDeviceDidUpdate(const std::string& deviceIdentifier) override;
  void classSessionConnectionsDeviceDidLeave(const std::string& deviceIdentifier) override;
  void classSessionConnectionsStudentDidUpdate(const std::shared_ptr<MXKStudent>& student) override;
  void classSessionConnectionsEnrolledPairDidArrive(const PairRef& pair) override;
  void classSessionConnectionsEnrolledPairIsOnline() override;
  void classSessionConnectionsDevicesDidChange() override { updateIdleState(); }

  // Relay path host.
  std::shared_ptr<MXKRelayonClassSessionProviding> classSessionRelayonSessionSource() override;
  std::weak_ptr<MXKRelayonClassSessionAdvertiserDelegate> classSessionRelayonAdvertiserDelegate() override;
  bool classSessionRelayonTradesCertificates() const override { return isTradingCertsUsingRelayon(); }
  std::shared_ptr<LSKCertificateExchangeBroadcastHandlerDelegate> classSessionRelayonCertificateResponder() override;

  // Activity host.
  bool classSessionActivityHasRunningClass() const override { return activeCourseIdentifier_ != nullptr; }
  bool classSessionActivityHasLockedDevices() const override;
  void classSessionActivityIdleDidChange(bool idle) override;
  void updateIdleState() { activity_->updateIdleState(); }
  // Invitations host.
  void classSessionInvitationsNearbyBrowsingDidChange(bool browsing) override;
  void classSessionInvitationsSetBroadcastsInvitationBeacon(bool broadcasts) override;

  std::shared_ptr<MXKNextRunLoopTurnBlockScheduler> makeRelay(
      void (MXKLessonaryManagerDelegate::*callback)(MXKLessonaryManager&));
  void postActiveStudentDevicePairsDidChange();

  std::shared_ptr<MXKCourseCatalogController> catalogController_;
  std::shared_ptr<MXKLessonaryManagerDelegate> delegate_;
  MXKLocalNetworkClassSessionAdvertiser::Configuration localNetworkConfiguration_;

  // Device connections and pairing.
  std::shared_ptr<MXKClassSessionDeviceConnections> connections_;
  std::shared_ptr<MXKLocalNetworkClassSessionAdvertiser> advertiser_;

  // Relay path.
  std::unique_ptr<MXKClassSessionRelayonPath> relayon_;

  // Class and session.
  // Nearby browsing and the invitation slot.
  std::unique_ptr<MXKClassSessionInvitations> invitations_;
  FWFControlGroupIdentifierRef activeCourseIdentifier_;
  FWFControlSessionIdentifierRef activeSessionIdentifier_;
  std::optional<std::string> sessionToken_;
  std::optional<PFDate> activeCourseStartDate_;
  std::vector<PairRef> allSeenStudentDevicePairs_;
  std::shared_ptr<MXKStudentDeviceManager> studentDeviceManager_;
  PFCancelableRef studentDeviceManagerObservation_;
  std::shared_ptr<MXKStudentDeviceManager> nearbyStudentDeviceManager_;
  PFCancelableRef nearbyStudentDeviceManagerObservation_;
  std::shared_ptr<MXKCredentialAccessSession> credentialAccessSession_;
  std::shared_ptr<LSKIPAddressProviding> IPAddressProvider_;
  PFCancelableRef IPAddressObservation_;
  std::shared_ptr<MXKDateProviding> dateProvider_;
  // The event-log store and fetcher.
  std::unique_ptr<MXKClassSessionEventLogs> eventLogs_;
  PFCancelableRef mentorixIdentityRefresh_;
  PFCancelableRef permissionsObservation_;
  DeviceRequestPerformer deviceRequestPerformer_;
  std::weak_ptr<KXTOperation> currentShareOperation_;

  // Activity, idle and exit.
  std::shared_ptr<MXKClassSessionActivityMonitor> activity_;
  std::shared_ptr<MXKSharedLinkInbox> sharedLinkManager_;
  void sharedLinkManagerActiveCourseDidChange();

  std::shared_ptr<MXKNextRunLoopTurnBlockScheduler> coursesRelay_;
  std::shared_ptr<MXKNextRunLoopTurnBlockScheduler> groupsRelay_;
  std::shared_ptr<MXKNextRunLoopTurnBlockScheduler> studentsRelay_;
  std::shared_ptr<MXKNextRunLoopTurnBlockScheduler> auxiliaryInfoRelay_;
  std::shared_ptr<MXKNextRunLoopTurnBlockScheduler> secureSetUp_;
};
