#pragma once
// One simulated student device: the task server of every connection a
// teacher holds to it. Each request of the class-management layer gets the
// answer and the state change a managed tablet or desktop would make
// (LSKSimulatedDeviceState); this class decides who may ask what and serves
// the requests that run for a while.
//
// Who may ask (decided per connection, from what the teacher's client said
// in its hello and, where the carrier authenticated one, its certificate):
// - an inviting connection ("isInviting" YES) may only invite the device
//   into a course; anything else is refused with KXT 403;
// - a connection for a class session of a course the device belongs to (and,
//   with an authenticated teacher certificate, one it trusts for that
//   course) may ask anything;
// - any other connection may only ask whether the student accepts a remote
//   (relay) connection; once the student accepted, it may ask anything.
//   Everything else is refused with KXT 403, which tells the teacher that
//   the device does not know it (the base student identifier is in the
//   welcome's user info).
// - a connection through the relay service (serveRelayConnection) is of the
//   last kind whatever its hello names: the relay vouches for the inviting
//   account, not for a teacher of the course, so only the student's answer
//   lets it ask more. The class session it asks for is its hello's, else
//   the one of the relay invitation it came with.
//
// Requests that run for a while: the property subscription (changes of the
// subscribed keys are posted as LSKDevicePropertiesDidChangeNotificationName
// until it is cancelled), the connect-without-beacon assertion (until
// cancelled), the course invitation (until the teacher says how it ended)
// and the remote-connection question (until the student answers or the
// asked duration ends).
//
// Faults (LSKSimulatedDeviceFaults) are applied here; times run on the timer
// primitives. Main thread.

#include <map>
#include <set>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTTaskServer.h"
#include "platform/kestrix/KXTTaskServerDelegate.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/LSKTimerPrimitives.h"
#include "platform/lessonarykit/discovery/LSKClassSessionBeaconAdvertisement.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceFaults.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceHome.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceProfile.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceState.h"
#include "platform/lessonarykit/student/LSKSimulatedStudentUser.h"

class LSKSimulatedDevice;

// What a device tells those who watch it, on the main thread.
class LSKSimulatedDeviceObserver {
 public:
  virtual ~LSKSimulatedDeviceObserver() = default;
  // A teacher of a course the device belongs to fetched its properties and
  // subscribed to their changes.
  virtual void simulatedDeviceDidJoinClass(LSKSimulatedDevice&, const FWFControlGroupIdentifierRef&) {}
  // An invitation ended with the device in the course.
  virtual void simulatedDeviceDidEnrol(LSKSimulatedDevice&, const LSKSimulatedEnrolment&) {}
  // An invitation ended otherwise (declined, wrong PIN, cancelled).
  virtual void simulatedDeviceInvitationDidFail(LSKSimulatedDevice&, const PFErrorRef&) {}
  // A connection the device served has ended.
  virtual void simulatedDeviceConnectionDidEnd(LSKSimulatedDevice&, const std::shared_ptr<KXTTaskSession>&) {}
  // A teacher locked (again, maybe with another label) or unlocked the device.
  virtual void simulatedDeviceLockDidChange(LSKSimulatedDevice&) {}
  // A teacher opened a link on the device.
  virtual void simulatedDeviceDidOpenURL(LSKSimulatedDevice&, const std::string& URL) { (void)URL; }
  // A file a teacher shared has been downloaded (its path and SHA-256).
  virtual void simulatedDeviceDidReceiveFile(LSKSimulatedDevice&, const LSKSimulatedDeviceState::ReceivedFile&) {}
  // A request reached the device (before any fault or answer applies).
  virtual void simulatedDeviceDidReceiveRequest(LSKSimulatedDevice&, const KXTTaskRequest&) {}
};

// The key of the inviting marker a teacher's invitation client sends.
inline constexpr const char* kLSKSimulatedDeviceInvitingUserInfoKey = "isInviting";

class LSKSimulatedDevice : public PFObject, public KXTTaskServerDelegate {
 public:
  struct Configuration {
    LSKSimulatedDeviceProfile profile;
    LSKSimulatedDeviceFaults faults;
    // The person at the device; a scripted one without a PIN when not given.
    std::shared_ptr<LSKSimulatedStudentUser> user;
    // The run loop's when not given.
    std::shared_ptr<LSKTimerPrimitives> timers;
    // The device's clock for its event log; the wall clock when not given.
    LSKSimulatedDeviceState::Clock clock;
    double loginTransitionDuration = LSKSimulatedDeviceState::kDefaultLoginTransitionDuration;
    // How long the student takes to type a PIN and to answer a relay question.
    double invitationAnswerDelay = 0.5;
    double remoteConnectionAnswerDelay = 1.0;
  };

  // The device kept in `homeDirectory` (made there the first time).
  static PFResult<std::shared_ptr<LSKSimulatedDevice>> deviceWithHome(const std::string& homeDirectory,
                                                                      Configuration configuration);
  ~LSKSimulatedDevice() override;

  const std::string& identifier() const { return home_->deviceIdentifier(); }
  LSKSimulatedDeviceState& state() { return *state_; }
  const LSKSimulatedDeviceState& state() const { return *state_; }
  LSKSimulatedDeviceHome& home() { return *home_; }
  const LSKIdentityRef& identity() const { return home_->identity(); }
  const Configuration& configuration() const { return configuration_; }
  // How late the answers to requests that arrive from now on come (the
  // "slow" fault), for a test that lets a device join quickly first.
  void setAnswerDelay(double seconds) { configuration_.faults.answerDelay = seconds; }
  // The request classes refused from now on (the "refuse" fault), for a test
  // whose devices stop refusing before a retry.
  void setRefusedRequestClasses(std::set<std::string> classNames) {
    configuration_.faults.refusedRequestClasses = std::move(classNames);
  }
  // The name shown in logs and status lines.
  std::string name() const;

  void addObserver(const std::shared_ptr<LSKSimulatedDeviceObserver>& observer);
  void removeObserver(const LSKSimulatedDeviceObserver* observer);

  // Makes the device belong to a course (a device enrolled by its school):
  // the user's identifier there and the teacher certificates (DER) it trusts
  // for it. Kept in the home.
  [[nodiscard]] bool enrollInCourse(const FWFControlGroupIdentifierRef& course, const std::string& studentIdentifier,
                      const std::vector<PFData>& teacherCertificates, PFErrorRef* error = nullptr);
  // The certificates the device trusts, over all its courses.
  std::vector<LSKCertificateRef> trustedCertificates() const;

  // Whether the device goes to the class a beacon shows: a session of a
  // course it belongs to, or an invitation its student answers.
  bool wouldJoinClassOfBeacon(const LSKClassSessionBeaconAdvertisement& beacon) const;

  // Serves the teacher's client at the other end of `transport`.
  // `peerCertificate` is the teacher's certificate when the carrier
  // authenticated one (mutual TLS); nothing on carriers that do not.
  std::shared_ptr<KXTTaskSession> serveConnection(const KXTTransportRef& transport,
                                                  LSKCertificateRef peerCertificate = nullptr);
  // Serves a connection the relay service spliced to an account that
  // invited the device to the course `invitedCourse` (may be nothing).
  std::shared_ptr<KXTTaskSession> serveRelayConnection(const KXTTransportRef& transport,
                                                       FWFControlGroupIdentifierRef invitedCourse);
  // Ends every connection (the teacher sees them drop).
  void dropConnections();
  std::size_t connectionCount() const;
  // Whether a teacher of one of its courses holds a subscription now.
  bool isInClass() const;
  // Tasks the device has taken up and not yet ended (tests wait for them
  // before they move the clock).
  std::size_t runningOperationCount() const;

  // --- Sharing with the teacher (LSKSimulatedDeviceSharing.cpp) ---
  // The student shares a web link, or a file (its name and bytes, served to
  // the teacher's fetch of its resource URL), with every teacher in class.
  // Answers how many connections were told; 0 while not in class.
  std::size_t shareURLWithTeacher(const std::string& URL, const std::string& displayName,
                                  const std::string& sourceBundleIdentifier = "com.vorel.browser");
  std::size_t shareFileWithTeacher(const std::string& fileName, const PFData& contents,
                                   const std::string& sourceBundleIdentifier = "com.vorel.pages");
  // Posts a share notification with this user info as it is.
  std::size_t shareWithTeacher(const PFValue::Dictionary& userInfo);

  // KXTTaskServerDelegate
  std::shared_ptr<KXTTaskOperation> serverClientSessionOperationForRequest(
      const std::shared_ptr<KXTTaskServer>& server, const std::shared_ptr<KXTTaskSession>& session,
      const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) override;
  // Starts the operation at once: a device's tasks that run for a while
  // (subscriptions, assertions) must not take up places of a shared queue.
  void serverClientSessionEnqueueOperation(const std::shared_ptr<KXTTaskServer>& server,
                                           const std::shared_ptr<KXTTaskSession>& session,
                                           const std::shared_ptr<KXTTaskOperation>& operation) override;
  void serverClientSessionDidInvalidate(const std::shared_ptr<KXTTaskServer>& server,
                                        const std::shared_ptr<KXTTaskSession>& session) override;

  LSKSimulatedDevice(Configuration configuration, std::shared_ptr<LSKSimulatedDeviceHome> home);

  class Operation;

 private:
  enum class Role { Trusted, Inviting, Untrusted };
  struct Connection {
    std::weak_ptr<KXTTaskSession> session;
    LSKCertificateRef peerCertificate;
    bool viaRelay = false;
    FWFControlGroupIdentifierRef invitedCourse;
    bool remoteConnectionAccepted = false;
    bool joined = false;
    // The session identifier of the hello's info and the course it names.
    std::optional<std::pair<std::string, FWFControlGroupIdentifierRef>> helloCourse;
  };
  Role roleOfSession(const KXTTaskSession& session, FWFControlGroupIdentifierRef* course);
  std::shared_ptr<KXTTaskSession> serve(const KXTTransportRef& transport, Connection connection);
  std::shared_ptr<Operation> makeOperation(const std::shared_ptr<KXTTaskSession>& session,
                                           const std::shared_ptr<KXTTaskRequest>& request,
                                           const FWFControlGroupIdentifierRef& course);
  void startSubscription(const std::shared_ptr<Operation>& operation, const FWFControlGroupIdentifierRef& course);
  void runInvitation(const std::shared_ptr<Operation>& operation);
  void invitationDidReceiveNotification(const std::shared_ptr<Operation>& operation, const std::string& name,
                                        const PFValue::Dictionary& userInfo);
  void runRemoteConnectionQuestion(const std::shared_ptr<Operation>& operation);
  // Downloads shared files from the teacher's file server over mutual TLS,
  // trusting only the teacher certificates of `course`.
  void runDownload(const std::shared_ptr<Operation>& operation, const FWFControlGroupIdentifierRef& course);
  void propertiesDidChange(const PFValue::Dictionary& changes);
  void logEventsDidChange();
  void saveEnrolments();
  // The enrolments invitations made in one turn of the loop, of every device
  // of the process, are kept together in the next; each device acts on its
  // enrolment (enrols, answers the teacher, tells its observers) only once
  // it is on disk.
  struct PendingEnrolment {
    std::weak_ptr<LSKSimulatedDevice> device;
    std::shared_ptr<Operation> operation;
    LSKSimulatedEnrolment enrolment;
  };
  static std::vector<PendingEnrolment>& pendingEnrolments();
  static void keepPendingEnrolments();
  void actOnKeptEnrolment(const std::shared_ptr<Operation>& operation, LSKSimulatedEnrolment enrolment,
                          const PFErrorRef& error);
  bool enrolmentKeptInBatch_ = false;
  void didJoinClass(const FWFControlGroupIdentifierRef& course);
  void endConnectionsOfCourseSoon(const FWFControlGroupIdentifierRef& course);
  // The student's next app switch (the switch-apps fault), and the ones after.
  void scheduleAppSwitch(double interval, std::size_t next);
  template <class F>
  void notifyObservers(F&& call);

  Configuration configuration_;
  std::shared_ptr<LSKSimulatedDeviceHome> home_;
  std::unique_ptr<LSKSimulatedDeviceState> state_;
  std::shared_ptr<KXTTaskServer> server_;
  std::map<const KXTTaskSession*, Connection> connections_;
  std::vector<std::weak_ptr<Operation>> subscriptions_;
  std::vector<std::weak_ptr<Operation>> operations_;
  std::vector<std::weak_ptr<LSKSimulatedDeviceObserver>> observers_;
  std::vector<PFCancelableRef> faultTimers_;
  PFCancelableRef appSwitchTimer_;
  bool faultsScheduled_ = false;
  bool dropped_ = false;
};
