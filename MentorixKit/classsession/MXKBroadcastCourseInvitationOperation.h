#pragma once
// The PIN invitation session of the active class: the handler of
// MXKBroadcastCourseInvitationRequest. It runs for the whole session. While
// it runs the hub broadcasts the invitation beacon and hands it the devices
// that come for the invitation; each is sent the class's invitation, and a
// device whose student types the session's PIN becomes an invitee. The app
// hears of the invitees ("...InvitedStudentsDidChangeNotificationName") and
// commits the ones the teacher approved ("...CommitChangesNotificationName");
// approved invitees whose devices are still there are enrolled, the others
// dropped, and the session ends. With `autoEnrollStudents` every invitee is
// enrolled at once.
//
// What keeps a guessing device out:
// - a PIN is digits only: an answer with anything else in it is refused
//   (never read as zeros), and so is a request whose PIN is not 1 to 32
//   digits;
// - answers are compared in constant time;
// - each connection may get the PIN wrong kWrongPINsPerConnection times (it
//   is then closed), the whole session kWrongPINsPerSession times; after
//   that the session takes no answer and no new device, right PIN or not,
//   until the teacher starts a new one. Refused answers are counted in the
//   session's state.
// What keeps silent devices from crowding the session out:
// - a device whose answer has not been taken yet is closed
//   kAnswerTimeOut seconds after it came (it may come again);
// - at most maximumWaitingDevices() such devices at once: as many as the
//   class may hold connected devices ("MaxConcurrentConnections"), never
//   fewer than kMaximumWaitingDevices, so a class whose devices all come at
//   once never pushes out its own while they say hello. One more closes the
//   one that has shown least, by how far its connection came rather than
//   its age alone: first, the longest waiting of those that never answered
//   the hello (silent connections); then one that has shown the invitation
//   for longer than kTypingTime. A device that has begun to answer, or
//   whose student is still within the time a PIN takes to type, is never
//   pushed out: when every waiting device is such, the newcomer is refused.
//   So a rolling flood of silent connections only pushes out its own, and a
//   student who types the PIN seconds late still joins.
// What keeps the catalog sound:
// - the student a device describes is written only when it is enrolled, and
//   never over a student the catalog already has;
// - enrolling adds the device's certificate to that student's anchors,
//   leaving every other certificate as it was;
// - a student whose certificate cannot be kept, or whose change cannot be
//   saved, is told the invitation failed, never that it is enrolled; its
//   device hears of its enrolment only once the change is on disk.
//
// Main thread; `cancel` from any thread.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MentorixKit/classsession/MXKCourseInvitationSessionDelegate.h"
#include "MentorixKit/classsession/MXKInvitationConnectionManager.h"
#include "MentorixKit/classsession/MXKInvitationConnectionManagerDelegate.h"
#include "MentorixKit/classsession/MXKInvitee.h"
#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFData.h"
#include "platform/lessonarykit/values/LSKCourseInvitation.h"

class LSKCertificate;
class MXKLessonaryManager;

// Posted by the daemon into the running task: every current invitee.
inline constexpr const char* MXKBroadcastCourseInvitationInvitedStudentsDidChangeNotificationName =
    "MXKBroadcastCourseInvitationInvitedStudentsDidChangeNotificationName";
inline constexpr const char* MXKBroadcastCourseInvitationStudentIdentifiersUserInfoKey =
    "MXKBroadcastCourseInvitationStudentIdentifiersUserInfoKey";
// Posted by the app into the running task: the approved invitees.
inline constexpr const char* MXKBroadcastCourseInvitationCommitChangesNotificationName =
    "MXKBroadcastCourseInvitationCommitChangesNotificationName";
inline constexpr const char* MXKBroadcastCourseInvitationApprovedStudentIdentifiersUserInfoKey =
    "MXKBroadcastCourseInvitationApprovedStudentIdentifiersUserInfoKey";

// The keychain access group of the students' device certificates.
inline constexpr const char* MXKStudentCertificateAccessGroup = "com.vorel.lessonary";

class MXKBroadcastCourseInvitationOperation : public MXKMentorixTaskOperation,
                                              public MXKCourseInvitationSessionDelegate,
                                              public MXKInvitationConnectionManagerDelegate {
 public:
  // How long approved devices have to show they are still there.
  static constexpr double kOnlineVerificationTimeOut = 15.0;
  // How long a closing session waits for its last connections.
  static constexpr double kForcedFinishTimeOut = 15.0;
  static constexpr std::int64_t kWrongPINsPerConnection = 3;
  static constexpr std::int64_t kWrongPINsPerSession = 20;
  static constexpr double kAnswerTimeOut = 60.0;
  static constexpr std::size_t kMaximumWaitingDevices = 64;
  // The waiting places of a class without a connection limit.
  static constexpr std::size_t kMaximumWaitingDevicesWithoutConnectionLimit = 1024;
  // How long a device showing the invitation is kept against newcomers: a
  // student types the PIN in seconds.
  static constexpr double kTypingTime = 30.0;

  explicit MXKBroadcastCourseInvitationOperation(std::shared_ptr<KXTTaskRequest> request);
  ~MXKBroadcastCourseInvitationOperation() override;

  // The request class, and a PIN of 1 to 32 digits ("request.pin").
  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);

  // The session's digits of a PIN; nothing when any character is not a digit.
  static std::optional<std::vector<std::int64_t>> pinCodeFromPinString(const std::string& pin);
  // The certificate's DER data, or nothing when there is no certificate.
  static std::vector<PFData> anchorCertificateDatasWithCertificate(const std::shared_ptr<LSKCertificate>& certificate);

  // The app's commit; every other name is ignored.
  void processNotificationWithName(const std::string& name, const PFValue::Dictionary& userInfo) override;

  bool isInviteSessionDone() const { return isInviteSessionDone_; }
  // The waiting places of this session, fixed when it starts.
  std::size_t maximumWaitingDevices() const { return maximumWaitingDevices_; }
  const std::shared_ptr<LSKCourseInvitation>& invitation() const { return invitation_; }
  const std::vector<MXKInvitationConnectionManagerRef>& invitationConnectionManagers() const {
    return invitationConnectionManagers_;
  }
  const std::map<std::string, MXKInviteeRef>& inviteesByStudentIdentifier() const { return inviteesByStudentIdentifier_; }
  const std::optional<std::set<std::string>>& unverifiedStudentIdentifiers() const {
    return unverifiedStudentIdentifiers_;
  }
  // Answers refused so far: wrong PINs, PINs that are not digits, answers
  // after the session's wrong PINs were used up.
  std::int64_t refusedAnswerCount() const { return refusedAnswerCount_; }
  std::int64_t wrongPINCount() const { return wrongPINCount_; }
  // Whether the session's wrong PINs are used up.
  bool isLockedOut() const { return wrongPINCount_ >= kWrongPINsPerSession; }

  // MXKCourseInvitationSessionDelegate
  MXKInvitationSessionStateRef currentState() override;
  std::shared_ptr<MXKStudent> inviteeStudentWithIdentifier(const std::string& studentIdentifier) const override;
  void invitationSessionDidAddNewInvitationTransport(const KXTTransportRef& transport) override;
  void invitationSessionDidAddNewInvitationClient(const std::shared_ptr<KXTTaskClient>& client) override;
  void invitationSessionDidEnd() override;

  // MXKInvitationConnectionManagerDelegate
  bool invitationConnectionManagerValidateInvitationResponse(const MXKInvitationConnectionManagerRef& manager,
                                                             const MXKCourseInvitationResponseRef& response) override;
  void invitationConnectionManagerDidSuccessfullyEnroll(const MXKInvitationConnectionManagerRef& manager) override;
  void invitationConnectionManagerDidInterruptWithError(const MXKInvitationConnectionManagerRef& manager,
                                                        const PFErrorRef& error) override;
  void invitationConnectionManagerDidInvalidate(const MXKInvitationConnectionManagerRef& manager) override;
  void invitationConnectionManagerDidVerifyDeviceIsOnline(const MXKInvitationConnectionManagerRef& manager) override;

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
  void didCancel() override;

 private:
  // The students' identifiers that were enrolled; called once, on the main
  // thread, when the change is on disk (or failed: then none).
  using AdditionCompletion = std::function<void(const std::set<std::string>& added)>;

  std::shared_ptr<MXKBroadcastCourseInvitationOperation> self() {
    return sharedAs<MXKBroadcastCourseInvitationOperation>();
  }
  std::string logName() const { return description(); }
  // The pictures invitees sent, each kept under its student's image
  // identifier, written together; a picture not kept (none, unusable, not
  // stored) leaves its student without an image identifier.
  using InviteePicture = std::pair<MXKStudentRef, std::optional<PFData>>;
  void storeInviteePictures(const std::vector<InviteePicture>& pictures) const;
  void cancelIfNeeded();
  void verifyOnlineStatusForStudentIdentifiers(const std::vector<std::string>& identifiers);
  void finishInvitationOperation();
  void endOperationIfNeeded();
  void forceOperationToFinish();
  // A student's identifier and the invitee that answered for it.
  using Enrolment = std::pair<std::string, MXKInviteeRef>;
  void addInvitedStudentsToCourse(const std::vector<Enrolment>& invitees, AdditionCompletion completion);
  // What answers and online checks leave for the loop's next turn, so that
  // a burst of them shares the disk's waits: the invitees' pictures, one
  // keychain write and one catalog change for the enrolments, then one
  // notification to the app.
  void noteInBurst(const char* step);
  void scheduleBurst();
  void finishBurst();
  void enrolPending();
  // Tells the invitee's device how its enrolment ended.
  void tellInviteeOfEnrolment(const MXKInviteeRef& invitee, bool enrolled);
  void postInvitedStudentsDidChangeNotification();
  void logConnectedManagers();
  // A wrong answer: counted, the device told, its connection closed once it
  // has used up its tries.
  void refuseAnswer(const MXKInvitationConnectionManagerRef& manager, const char* reason, bool countsAsWrongPIN);
  // How far a waiting device's connection came.
  enum class Progress { Silent, ShowingInvitation, Answering };
  Progress progressOf(const MXKInvitationConnectionManager& manager) const;
  // Closes waiting devices until a newcomer fits; false when none may go.
  bool makeRoomForNewcomer();
  void refuseNewcomer();
  void addConnectionManager(const MXKInvitationConnectionManagerRef& manager);
  // The device's answer was taken, or it is gone: no longer waiting (false
  // when it was not).
  bool stopWaitingForAnswer(const MXKInvitationConnectionManager& manager);
  // The student whose invitee came through this connection.
  std::optional<std::string> studentIdentifierOfConnection(const MXKInvitationConnectionManagerRef& manager) const;

  std::weak_ptr<MXKLessonaryManager> hub_;
  bool isInviteSessionDone_ = false;
  // The hub's session slot is this operation's.
  bool holdsSession_ = false;
  bool autoEnrollStudents_ = false;
  std::shared_ptr<LSKCourseInvitation> invitation_;
  std::vector<MXKInvitationConnectionManagerRef> invitationConnectionManagers_;
  std::map<std::string, MXKInviteeRef> inviteesByStudentIdentifier_;
  std::vector<std::int64_t> pinCode_;
  std::optional<std::set<std::string>> unverifiedStudentIdentifiers_;
  std::map<const MXKInvitationConnectionManager*, std::int64_t> wrongPINsByConnection_;
  // Devices waiting for their answer to be taken, oldest first, with the
  // timer that closes each and when each came (the main run loop's time).
  struct WaitingDevice {
    MXKInvitationConnectionManagerRef manager;
    PFCancelableRef timer;
    double arrival;
  };
  std::vector<WaitingDevice> waitingForAnswer_;
  std::size_t maximumWaitingDevices_ = kMaximumWaitingDevices;
  // Invitees to enrol at the loop's next turn.
  std::vector<Enrolment> toEnrol_;
  std::vector<InviteePicture> picturesToStore_;
  bool inviteesChanged_ = false;
  bool burstScheduled_ = false;
  std::int64_t wrongPINCount_ = 0;
  std::int64_t refusedAnswerCount_ = 0;
  PFCancelableRef finishTimer_;
  PFCancelableRef forceFinishTimer_;
};
