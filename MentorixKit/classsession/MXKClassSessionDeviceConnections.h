#pragma once
// The class session's device connections and pairing. Main thread.
//
// It secures what the local-network advertiser accepts (the trust decision:
// an untrusted peer reaches only the invitation session or an
// untrusted-device manager), owns one connection manager per device with
// its time-outs and the connection limit, takes relay connections and their
// upgrade by a local one, pairs each device with an enrolled or a nearby
// student (the hub's two student device lists), tells a newly accepted
// device the teacher's and the course's information, keeps the student
// pictures devices report, and keeps the placeholder devices of students
// still authorizing over untrusted connections.
//
// It is the delegate of its managers, of the local-network advertiser and
// of the authorizing tracker, and knows the hub only through
// MXKClassSessionDeviceConnectionsHost.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/classsession/MXKAuthorizingClientTracker.h"
#include "MentorixKit/classsession/MXKDeviceConnectionManagerDelegate.h"
#include "MentorixKit/classsession/MXKLocalNetworkClassSessionAdvertiserDelegate.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/fleetwise/FWFControlSessionIdentifier.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTRemoteTransportDelegate.h"
#include "platform/kestrix/KXTTLSCertificate.h"
#include "platform/kestrix/KXTTransport.h"
#include "platform/lessonarykit/values/LSKDevice.h"

class KXTRemoteTransport;
class KXTTaskClient;
class KXTTaskRequest;
class LSKCertificate;
class LSKDevice;
class MXKCourseCatalogController;
class MXKCourseInvitationSessionDelegate;
class MXKCredentialAccessSession;
class MXKDevice;
class MXKDeviceConnectionManager;
class MXKRelayonCertificateExchangeResponder;
class MXKRelayonCertificateFetcher;
class MXKRelayonConnectionPipeSnake;
class MXKStudent;
class MXKStudentDeviceManager;
class MXKStudentDevicePairIdentifier;

// What the device connections ask of the hub that owns them.
class MXKClassSessionDeviceConnectionsHost {
 public:
  virtual ~MXKClassSessionDeviceConnectionsHost() = default;
  // The active class, its session and token (none without a class).
  virtual const FWFControlGroupIdentifierRef& classSessionConnectionsActiveCourse() const = 0;
  virtual const FWFControlSessionIdentifierRef& classSessionConnectionsSessionIdentifier() const = 0;
  virtual const std::optional<std::string>& classSessionConnectionsSessionToken() const = 0;
  // The active course's credentials: the teacher identity that secures a
  // local connection, the student certificates it trusts, the staged
  // identity a device is told of.
  virtual const std::shared_ptr<MXKCredentialAccessSession>& classSessionConnectionsCredentials() const = 0;
  // Whether the active course trades its certificates over the relay.
  virtual bool classSessionConnectionsTradesCertificatesOverRelayon() const = 0;
  // The enrolled list (none without a class) and the nearby one (none
  // unless somebody browses).
  virtual const std::shared_ptr<MXKStudentDeviceManager>& classSessionConnectionsEnrolledList() const = 0;
  virtual const std::shared_ptr<MXKStudentDeviceManager>& classSessionConnectionsNearbyList() const = 0;
  // The running PIN invitation session, if any.
  virtual std::shared_ptr<MXKCourseInvitationSessionDelegate> classSessionConnectionsInvitationSession() const = 0;
  // The relay path's pipe snake (none while the path is off), and its
  // certificate fetcher, the path set up first.
  virtual std::shared_ptr<MXKRelayonConnectionPipeSnake> classSessionConnectionsRelayonPipeSnake() const = 0;
  virtual std::shared_ptr<MXKRelayonCertificateFetcher> classSessionConnectionsRelayonCertificateFetcher() = 0;
  // What the apps hear of: a device listed or changed, a device gone, a
  // student whose record a device changed.
  virtual void classSessionConnectionsDeviceDidUpdate(const std::string& deviceIdentifier) = 0;
  virtual void classSessionConnectionsDeviceDidLeave(const std::string& deviceIdentifier) = 0;
  virtual void classSessionConnectionsStudentDidUpdate(const std::shared_ptr<MXKStudent>& student) = 0;
  // An enrolled device was accepted: the pair is counted as seen in this
  // class and, once the device's held notifications are out, the event logs
  // follow the online pairs.
  virtual void classSessionConnectionsEnrolledPairDidArrive(
      const std::shared_ptr<MXKStudentDevicePairIdentifier>& pair) = 0;
  virtual void classSessionConnectionsEnrolledPairIsOnline() = 0;
  // A device came, changed or went: the idle state is looked at again.
  virtual void classSessionConnectionsDevicesDidChange() = 0;
};

class MXKClassSessionDeviceConnections : public PFObject,
                                         public MXKDeviceConnectionManagerDelegate,
                                         public MXKLocalNetworkClassSessionAdvertiserDelegate,
                                         public KXTTransportDelegate,
                                         public KXTRemoteTransportDelegate,
                                         public MXKAuthorizingClientTrackerDelegate {
 public:
  using ManagerRef = std::shared_ptr<MXKDeviceConnectionManager>;

  // How long a student who lost its untrusted connections still counts as
  // authorizing.
  static constexpr double kAuthorizingDisconnectDelay = 10.0;

  // The host owns this object (held by a shared pointer, since the managers,
  // the advertiser and the tracker hold it weakly) and outlives it.
  MXKClassSessionDeviceConnections(std::shared_ptr<MXKCourseCatalogController> catalogController,
                                   MXKClassSessionDeviceConnectionsHost& host);
  ~MXKClassSessionDeviceConnections() override;

  // Every live connection manager, connected or not, in the order made.
  const std::vector<ManagerRef>& connectionManagers() const { return connectionManagers_; }
  // Those that reported a connection; their number meets the limit.
  const std::vector<ManagerRef>& connectedConnectionManagers() const { return connectedConnectionManagers_; }
  // The accepted manager of an online device.
  ManagerRef onlineConnectionManagerForDeviceIdentifier(const std::string& deviceIdentifier) const;
  // The devices of every online connection.
  std::vector<std::shared_ptr<MXKDevice>> connectedDevices() const;
  // The placeholder devices of students authorizing over untrusted connections.
  std::vector<std::shared_ptr<MXKDevice>> authorizingDevices() const;
  // Local-network transports being secured.
  std::size_t connectingTransportCount() const { return connectingTransports_.size(); }
  const std::shared_ptr<MXKAuthorizingClientTracker>& authorizingClientTracker() const {
    return authorizingClientTracker_;
  }
  // "MaxConcurrentConnections" (a negative value: no limit) against the
  // connected managers.
  bool hasReachedMaxConcurrentConnections() const;
  // The class's connection limit, "MaxConcurrentConnections": negative for
  // none; the registered default before set-up.
  static long maximumConcurrentConnections();
  // Whether a device is locked by the teacher (app lock or screen lock).
  bool hasLockedDevice() const;
  // Readies the secure set-up the class's devices will be accepted with,
  // before the first of them arrives.
  void prepareToSecureDevices() const;

  // A connected transport of a device: a new manager connects over it.
  void addDeviceConnectionTransport(const KXTTransportRef& transport);
  // A device's task client whose connection came through the relay
  // handshake: a new manager takes the connection over.
  void addDeviceConnectionTaskClient(const std::shared_ptr<KXTTaskClient>& client);
  // Re-sends itself to the main thread when called elsewhere.
  void invalidateConnectionManager(const ManagerRef& manager);
  // Invalidates the manager that holds the device's place, if any.
  void invalidateConnectionOfDeviceWithIdentifier(const std::string& deviceIdentifier);
  // Drops every manager.
  void invalidateAllConnectionManagers();
  // Drops the local-network transports still being secured.
  void dropConnectingTransports();
  // Disconnects every manager that is not on the relay (turning idle).
  void disconnectLocalNetworkConnections();
  // The roster changed: each online device is paired again.
  void pairOnlineDevicesAgain();
  // A change of the active course: authorizing students start over.
  void resetAuthorizingClients();
  // Tells no one of anything any more: the managers are invalidated without
  // reports and every timer ends. The host calls it as it goes.
  void tearDown();

  // The handler of certificate requests and untrusted devices' questions,
  // made on first use (the relay path set up first).
  const std::shared_ptr<MXKRelayonCertificateExchangeResponder>& certificateExchangeResponder();

  // Device connection manager delegate.
  void connectionManagerDidConnect(const ManagerRef& manager) override;
  void connectionManagerDidUpdateDevice(const ManagerRef& manager) override;
  void connectionManagerDidAccept(const ManagerRef& manager) override;
  void connectionManagerDidReject(const ManagerRef& manager) override;
  void connectionManagerDidInterruptWithError(const ManagerRef& manager, const PFErrorRef& error) override;
  void connectionManagerDidDisconnect(const ManagerRef& manager) override;
  void connectionManagerDidInvalidate(const ManagerRef& manager) override;
  void connectionManagerDidFindFailingClientWithIdentifier(const ManagerRef& manager,
                                                           const std::shared_ptr<KXTTaskClient>& client,
                                                           const std::optional<std::string>& identifier) override;

  // Local-network advertiser delegate.
  void sessionAdvertiserDidAcceptConnection(MXKLocalNetworkClassSessionAdvertiser& advertiser,
                                            const std::shared_ptr<KXTRemoteConnection>& connection) override;
  void sessionAdvertiserFailedToStartWithError(MXKLocalNetworkClassSessionAdvertiser& advertiser,
                                               const PFErrorRef& error) override;

  // Transport delegates of the local-network transports being secured.
  void transportDidConnect(const std::shared_ptr<KXTRemoteTransport>& transport) override;
  void transportDidInterruptWithError(const std::shared_ptr<KXTRemoteTransport>& transport,
                                      const PFErrorRef& error) override;
  void transportEncounteredTrustDecisionWhileTryingToSecure(const std::shared_ptr<KXTRemoteTransport>& transport,
                                                            const KXTPeerTrustRef& trust) override;

  // Authorizing client tracker delegate.
  void authorizingClientTrackerClientDidBeginAuthorizing(MXKAuthorizingClientTracker& tracker,
                                                         const MXKAuthorizingStudentIdentifierRef& client) override;
  void authorizingClientTrackerClientDidGiveUpAuthorizing(MXKAuthorizingClientTracker& tracker,
                                                          const MXKAuthorizingStudentIdentifierRef& client) override;

 private:
  const FWFControlGroupIdentifierRef& activeCourse() const { return host_.classSessionConnectionsActiveCourse(); }
  const FWFControlSessionIdentifierRef& sessionIdentifier() const {
    return host_.classSessionConnectionsSessionIdentifier();
  }
  const std::shared_ptr<MXKCredentialAccessSession>& credentials() const {
    return host_.classSessionConnectionsCredentials();
  }
  const std::shared_ptr<MXKStudentDeviceManager>& enrolledList() const {
    return host_.classSessionConnectionsEnrolledList();
  }
  const std::shared_ptr<MXKStudentDeviceManager>& nearbyList() const {
    return host_.classSessionConnectionsNearbyList();
  }
  std::shared_ptr<LSKCertificate> activeCertificate() const;
  // The class's device certificates, which accepted connections trust.
  std::vector<KXTTLSCertificateRef> trustedDeviceCertificates() const;
  MXKAuthorizingClientTracker& tracker();
  ManagerRef createDeviceConnectionManager();
  void scheduleInvalidationOfConnectionManager(const ManagerRef& manager, double seconds);
  void cancelScheduledInvalidationOfConnectionManager(const MXKDeviceConnectionManager& manager);
  void updateMembersWithDeviceConnectionManager(const ManagerRef& manager);
  // A copy of the catalog's student to change and save. A student's copy
  // leaves its installed apps behind (they are neither archived nor
  // copied); without them the next report of a device that has apps (a
  // lock, an unlock) would read as a change and save the catalog again.
  static std::shared_ptr<MXKStudent> studentToUpdate(const MXKStudent& student);
  // The manager that holds its device's place gives it up: the device
  // leaves the student lists and, if it was online, the apps hear it leave;
  // with `forget` the place goes too. False when another manager holds it.
  bool vacateDevicePlace(const ManagerRef& manager, bool forget);
  void removeDeviceWithConnectionManager(const ManagerRef& manager);
  void removeDeviceFromStudentLists(const LSKDevice& device);
  void updateMentorixInformationWithConnectionManager(const ManagerRef& manager);
  void updateCourseInformationWithConnectionManager(const ManagerRef& manager);
  void fetchStagedAdHocIdentityCertificateWithConnectionManager(const ManagerRef& manager);
  bool catalogContainsCertificateWithFingerprint(const std::string& fingerprint) const;
  void pushMentorixPictureWithConnectionManager(const ManagerRef& manager, const std::shared_ptr<MXKStudent>& student);
  // Fetches the picture the device reports when the student's differs, or
  // clears the student's when the device reports none.
  void updateStudentImageWithConnectionManager(const ManagerRef& manager, const std::shared_ptr<MXKStudent>& student);
  // Keeps `imageData` (checked first) as the student's picture under
  // `imageIdentifier`, or without data removes the student's picture; the
  // student is saved once the store has done its part, off the main thread.
  void updateStudentWithIdentifierWithImageIdentifierAndImageData(const std::string& studentIdentifier,
                                                                  const std::optional<std::string>& imageIdentifier,
                                                                  const std::optional<PFData>& imageData);
  void studentPictureDidReachDisk(const std::string& studentIdentifier, const std::optional<std::string>& imageIdentifier,
                                  const std::vector<std::string>& removed, const PFErrorRef& error);
  // An accepted request no one waits on, named `what`: one its connection's
  // end cut short is sent again by `send` on the manager's next connection.
  using AcceptedRequestSender = void (MXKClassSessionDeviceConnections::*)(const ManagerRef&);
  void sendUnattendedRequest(const ManagerRef& manager, const std::shared_ptr<KXTTaskRequest>& request,
                             const char* what, AcceptedRequestSender send);
  std::function<void()> sendingAgain(const ManagerRef& manager, AcceptedRequestSender send);
  void dropTransport(const std::shared_ptr<KXTRemoteTransport>& transport);
  void untrustedConnectionDidArrive(const std::shared_ptr<KXTRemoteTransport>& transport, const KXTPeerTrustRef& trust);

  std::shared_ptr<MXKCourseCatalogController> catalogController_;
  MXKClassSessionDeviceConnectionsHost& host_;
  std::vector<std::shared_ptr<KXTRemoteTransport>> connectingTransports_;
  std::vector<ManagerRef> connectionManagers_;
  std::vector<ManagerRef> connectedConnectionManagers_;
  std::map<std::string, ManagerRef> connectionsByDeviceIdentifier_;
  std::map<std::string, ManagerRef> onlineConnectionsByDeviceIdentifier_;
  std::map<const MXKDeviceConnectionManager*, PFCancelableRef> scheduledInvalidations_;
  std::shared_ptr<MXKRelayonCertificateExchangeResponder> certificateExchangeResponder_;
  std::shared_ptr<MXKAuthorizingClientTracker> authorizingClientTracker_;
  std::map<std::string, std::shared_ptr<MXKDevice>> devicesByAuthorizingStudentIdentifier_;
  // By student: the picture on its way to the disk, not yet the catalog's.
  std::map<std::string, std::string> pendingPictures_;
  // By connection: the catalog's student record its device's report was
  // last compared with (or saved as) and that report's values for the
  // student's properties (not the report: a device record per connection
  // would cost more memory than the comparison saves). A report with the
  // same values, against the same record, has nothing new for it: every
  // lock and unlock of a class is such a report.
  struct ComparedStudent {
    std::shared_ptr<const MXKStudent> student;
    LSKDevice::StoredValues values;
  };
  std::map<const MXKDeviceConnectionManager*, ComparedStudent> comparedStudents_;
};
