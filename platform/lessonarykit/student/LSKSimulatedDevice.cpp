/*
 * Plays a student device on the main thread: it answers a teacher's requests from a device state
 * object, adds the configured faults and keeps its enrolments in a home directory. A connection
 * enters through serve, which records what is known of the peer. A request is then given a role by
 * roleOfSession, and is either refused or wrapped by makeOperation in an Operation that the server
 * callback starts. The first property subscription on a connection with a known course joins the
 * class, and the first join starts the timed faults. Accepted invitations are saved in batches
 * before they take effect.
 */
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"

#include <algorithm>
#include <cmath>

#include "platform/fleetwise/FWFControlSessionIdentifier.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFLogger.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"
#include "platform/kestrix/KXTTaskSession.h"
#include "platform/lessonarykit/requests/LSKConnectWithoutBeaconAssertionRequest.h"
#include "platform/lessonarykit/values/LSKDeviceNotifications.h"
#include "platform/lessonarykit/resources/LSKDownloadResourcesOperation.h"
#include "platform/lessonarykit/requests/LSKDownloadResourcesRequest.h"
#include "platform/lessonarykit/requests/LSKOpenURLRequest.h"
#include "platform/lessonarykit/requests/LSKDevicePropertyNotificationSubscriptionRequest.h"
#include "platform/lessonarykit/configuration/LSKEDUPayloadKeys.h"
#include "platform/lessonarykit/requests/LSKEmptyRequest.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKFetchDevicePropertiesRequest.h"
#include "platform/lessonarykit/requests/LSKInviteToCourseRequest.h"
#include "platform/lessonarykit/requests/LSKLeaveControlGroupRequest.h"
#include "platform/lessonarykit/requests/LSKLockRequest.h"
#include "platform/lessonarykit/requests/LSKRemoteConnectionRequest.h"
#include "platform/lessonarykit/transport/LSKTaskUserInfoKeys.h"
#include "platform/lessonarykit/requests/LSKUnlockRequest.h"

namespace {
const PFLogger& simulatedDeviceLogger() {
  static const PFLogger log("LessonaryKit", "SimulatedDevice");
  return log;
}

PFErrorRef refused() { return KXTErrorWithCodeAndUserInfo(KXTErrorRequestRefused); }

// The requests a teacher makes while connecting; a refuse-everything fault
// leaves them alone so that the device still joins.
bool isHandshakeRequest(const std::string& className) {
  // Matched on the exact class name, the same text the fault sets are searched for, so renaming
  // one of these request classes means changing it here as well.
  return className == "LSKFetchDevicePropertiesRequest" ||
         className == "LSKDevicePropertyNotificationSubscriptionRequest" || className == "LSKEmptyRequest";
}
}  // namespace

// ---------------------------------------------------------------------------
// One task of a teacher: runs its body on the main thread, after the answer
// delay of a slow device; ends once.

class LSKSimulatedDevice::Operation : public KXTTaskOperation {
 public:
  using Body = std::function<void(const std::shared_ptr<Operation>&)>;
  using NotificationHandler =
      std::function<void(const std::shared_ptr<Operation>&, const std::string&, const PFValue::Dictionary&)>;

  // The delay holds back the first run of the body. makeOperation passes 0 for a prompted request,
  // whose body applies the delay itself after the prompt.
  Operation(std::shared_ptr<KXTTaskRequest> request, std::shared_ptr<LSKTimerPrimitives> timers, double delay, Body body)
      : KXTTaskOperation(std::move(request)), timers_(std::move(timers)), delay_(delay), body_(std::move(body)) {}

  // Set by a body that expects word from the teacher later, as runInvitation does. Until then
  // notifications to the operation are ignored.
  void setNotificationHandler(NotificationHandler handler) { notificationHandler_ = std::move(handler); }
  // A timer that ends with the operation.
  void keepTimer(PFCancelableRef timer) { pendingTimers_.push_back(std::move(timer)); }
  // An error wins over a result object when an outcome carries both.
  void endWithOutcome(const LSKSimulatedDeviceState::Outcome& outcome) {
    if (outcome.error) {
      endOperationWithError(outcome.error);
    } else {
      endOperationWithResultObject(outcome.resultObject);
    }
  }
  std::shared_ptr<Operation> self() { return sharedAs<Operation>(); }
  // Whether the device has taken the task up (main thread).
  bool hasBegun() const { return begun_; }

  void processNotificationWithName(const std::string& name, const PFValue::Dictionary& userInfo) override {
    // Reaches the handler just while the task runs, so a late notification cannot act on a
    // finished operation.
    if (notificationHandler_ && isExecuting()) notificationHandler_(self(), name, userInfo);
  }

 protected:
  void main() override {
    auto me = self();
    // The block holds the operation, which keeps it alive until its turn on the main loop comes.
    kxt_performBlockOnMainRunLoop([me] {
      // A task cancelled before its turn ends here without having begun, so the body never sees
      // it.
      if (me->isCanceled()) return me->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
      // Set before the answer delay, so a slow device counts the task in runningOperationCount
      // while it waits.
      me->begun_ = true;
      if (me->delay_ > 0) {
        me->keepTimer(me->timers_->scheduleTimerWithIdentifierTimeIntervalFireHandler(
            "LSKSimulatedDeviceAnswer", me->delay_, [me] {
              // The task may have ended or been cancelled during the delay, and the body must not
              // run then.
              if (me->isExecuting() && !me->isCanceled()) me->body_(me);
            }));
        return;
      }
      me->body_(me);
    });
  }
  // Ends the task on the main thread like every other end. The check for a running task keeps one
  // that has ended in the meantime from being ended twice.
  void didCancel() override {
    auto me = self();
    kxt_performBlockOnMainRunLoop([me] {
      if (me->isExecuting()) me->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
    });
  }
  void operationWillFinish() override {
    // Runs on the main thread: every end of these operations happens there.
    for (auto& timer : pendingTimers_) {
      // The list holds more than timers: runDownload adds a cancelable here that stops its file
      // transfer together with the task.
      if (timer) timer->cancel();
    }
    pendingTimers_.clear();
    notificationHandler_ = nullptr;
  }

 private:
  std::shared_ptr<LSKTimerPrimitives> timers_;
  double delay_;
  Body body_;
  NotificationHandler notificationHandler_;
  std::vector<PFCancelableRef> pendingTimers_;
  bool begun_ = false;
};

// ---------------------------------------------------------------------------

PFResult<std::shared_ptr<LSKSimulatedDevice>> LSKSimulatedDevice::deviceWithHome(const std::string& homeDirectory,
                                                                                Configuration configuration) {
  // A home that cannot be opened is reported through the result, so the constructor may assert
  // that it has one.
  auto home = LSKSimulatedDeviceHome::homeAtPath(homeDirectory);
  if (!home) return PFResult<std::shared_ptr<LSKSimulatedDevice>>(home.error());
  return std::make_shared<LSKSimulatedDevice>(std::move(configuration), std::move(home).value());
}

LSKSimulatedDevice::LSKSimulatedDevice(Configuration configuration, std::shared_ptr<LSKSimulatedDeviceHome> home)
    : configuration_(std::move(configuration)), home_(std::move(home)), server_(std::make_shared<KXTTaskServer>()) {
  PF_PARAMETER_ASSERT(home_ != nullptr);
  // The defaults are filled in before the state is built, because the state is given these same
  // timers.
  if (!configuration_.timers) configuration_.timers = std::make_shared<LSKRunLoopTimerPrimitives>();
  if (!configuration_.user) configuration_.user = std::make_shared<LSKScriptedStudentUser>();
  LSKSimulatedDeviceState::Clock clock = configuration_.clock;
  // Wraps the given clock, or the system time where none is given, so the device runs ahead for a
  // positive offset and behind for a negative one. Without an offset the clock goes on as it is,
  // even when empty.
  if (configuration_.faults.clockOffset != 0.0) {
    clock = [base = clock ? clock : LSKSimulatedDeviceState::Clock([] { return PFDate::now(); }),
             offset = configuration_.faults.clockOffset] { return base().dateByAddingTimeInterval(offset); };
  }
  state_ = std::make_unique<LSKSimulatedDeviceState>(home_->deviceIdentifier(), configuration_.profile,
                                                     configuration_.timers, std::move(clock));
  state_->setLoginTransitionDuration(configuration_.loginTransitionDuration);
  // The handler that saves changed enrolments is not set until serve runs, so loading them here
  // does not write them back.
  for (auto& enrolment : home_->enrolments()) state_->enrol(std::move(enrolment));
  state_->setStagedCertificate(home_->identity()->certificate());
  server_->setUserInfo({{LSKTaskServerBaseStudentIdentifierUserInfoKey, PFValue(configuration_.profile.userBaseIdentifier)}});
}

LSKSimulatedDevice::~LSKSimulatedDevice() {
  // The timer blocks hold the device weakly and would find it gone; cancelling them drops them
  // before they come due.
  for (auto& timer : faultTimers_) timer->cancel();
  if (appSwitchTimer_) appSwitchTimer_->cancel();
  server_->invalidate();
}

// The identifier serves as the name while the state has none, so log lines can always tell devices
// apart.
std::string LSKSimulatedDevice::name() const { return state_->device().name().value_or(identifier()); }

// Observers are held weakly and are not checked for duplicates: one added twice is called twice,
// and a single removal takes out both entries.
void LSKSimulatedDevice::addObserver(const std::shared_ptr<LSKSimulatedDeviceObserver>& observer) {
  observers_.push_back(observer);
}

void LSKSimulatedDevice::removeObserver(const LSKSimulatedDeviceObserver* observer) {
  // Entries whose observer has gone are cleared in the same pass.
  std::erase_if(observers_, [&](const auto& weak) {
    auto strong = weak.lock();
    return !strong || strong.get() == observer;
  });
}

template <class F>
void LSKSimulatedDevice::notifyObservers(F&& call) {
  // Walks a copy, since an observer may add or remove observers while it is called. One removed
  // during the round can still get this call.
  auto snapshot = observers_;
  for (const auto& weak : snapshot) {
    if (auto observer = weak.lock()) call(*observer);
  }
}

// Enrols without an invitation. Everything that can fail comes before the state changes, so on
// false the device still has the courses it had.
bool LSKSimulatedDevice::enrollInCourse(const FWFControlGroupIdentifierRef& course, const std::string& studentIdentifier,
                                        const std::vector<PFData>& teacherCertificates, PFErrorRef* error) {
  if (!course) return PFSetError(error, LSKInvalidParameterError("course"));
  if (studentIdentifier.empty()) return PFSetError(error, LSKInvalidParameterError("studentIdentifier"));
  LSKSimulatedEnrolment enrolment;
  enrolment.courseIdentifier = course;
  enrolment.studentIdentifier = studentIdentifier;
  enrolment.baseStudentIdentifier = state_->currentUserBaseIdentifier();
  for (const auto& data : teacherCertificates) {
    auto certificate = LSKCertificate::certificateWithData(data, error);
    // One unreadable certificate gives up the whole enrolment, with the error already filled in by
    // the parser.
    if (!certificate) return false;
    enrolment.anchorCertificates.push_back(std::move(certificate));
  }
  auto kept = state_->enrolments();
  // A device has one enrolment for a course, so enrolling again replaces the earlier one,
  // certificates included.
  std::erase_if(kept, [&](const auto& e) { return e.courseIdentifier->isEqual(*course); });
  kept.push_back(enrolment);
  // The disk comes first: had the state changed before a failed save, the device would forget the
  // course at its next start.
  if (!home_->saveEnrolments(kept, error)) return false;
  state_->enrol(std::move(enrolment));
  return true;
}

// For an invitation, a device set to reject still says yes, because it has to connect in order to
// refuse. For a class, it must be enrolled in the course that the beacon's session identifier
// names; a beacon without one is passed over.
bool LSKSimulatedDevice::wouldJoinClassOfBeacon(const LSKClassSessionBeaconAdvertisement& beacon) const {
  if (beacon.kind == LSKClassSessionBeaconAdvertisement::Kind::Invitation) {
    return configuration_.faults.rejectsInvitations || configuration_.user->answersInvitations();
  }
  return beacon.sessionIdentifier && state_->enrolmentForCourse(*beacon.sessionIdentifier->groupIdentifier()) != nullptr;
}

// Joins the certificates of all courses without removing repeats, so a teacher's certificate held
// for two courses appears twice.
std::vector<LSKCertificateRef> LSKSimulatedDevice::trustedCertificates() const {
  std::vector<LSKCertificateRef> certificates;
  for (const auto& enrolment : state_->enrolments()) {
    certificates.insert(certificates.end(), enrolment.anchorCertificates.begin(), enrolment.anchorCertificates.end());
  }
  return certificates;
}

void LSKSimulatedDevice::saveEnrolments() {
  // Set by actOnKeptEnrolment while it applies an enrolment that the batch has already written;
  // saving again would repeat the work for each device.
  if (enrolmentKeptInBatch_) return;
  // Kept while the connection goes on: a class of devices joining at once
  // would otherwise wait for the disk one device after the other.
  PFErrorRef error;
  if (!home_->saveEnrolmentsInBackground(state_->enrolments(), &error)) {
    simulatedDeviceLogger().error("%{public}@: failed to keep the courses: %{public}@", name(), PFVerboseDescription(error));
  }
}

// ---------------------------------------------------------------------------
// Connections

std::shared_ptr<KXTTaskSession> LSKSimulatedDevice::serveConnection(const KXTTransportRef& transport,
                                                                   LSKCertificateRef peerCertificate) {
  Connection connection;
  // May be null where the carrier did not authenticate the teacher. roleOfSession then goes by the
  // enrolment alone.
  connection.peerCertificate = std::move(peerCertificate);
  return serve(transport, std::move(connection));
}

std::shared_ptr<KXTTaskSession> LSKSimulatedDevice::serveRelayConnection(const KXTTransportRef& transport,
                                                                        FWFControlGroupIdentifierRef invitedCourse) {
  Connection connection;
  // Over a relay an enrolment does not give trust: roleOfSession asks for an accepted remote
  // connection question instead.
  connection.viaRelay = true;
  connection.invitedCourse = std::move(invitedCourse);
  return serve(transport, std::move(connection));
}

std::shared_ptr<KXTTaskSession> LSKSimulatedDevice::serve(const KXTTransportRef& transport, Connection connection) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(transport != nullptr);
  // Done at the first connection and not in the constructor, because shared and weak pointers to
  // the device exist only once a shared_ptr owns it. The delegate being set marks this as done.
  if (!server_->delegate()) {
    server_->setDelegate(sharedAs<LSKSimulatedDevice>());
    auto weak = weakAs<LSKSimulatedDevice>();
    // The device owns the state and the state owns this handler, so a strong pointer here would
    // keep the device alive for ever.
    state_->setPropertiesDidChangeHandler([weak](const PFValue::Dictionary& changes) {
      if (auto device = weak.lock()) device->propertiesDidChange(changes);
    });
    state_->setLogEventsDidChangeHandler([weak] {
      if (auto device = weak.lock()) device->logEventsDidChange();
    });
    state_->setEnrolmentsDidChangeHandler([weak] {
      if (auto device = weak.lock()) device->saveEnrolments();
    });
  }
  auto session = server_->connectWithClientTransport(transport);
  if (!session) return nullptr;
  connection.session = session;
  // Keyed by the session's address. The entry must go when the session ends, or a later session at
  // the same address would inherit its trust.
  connections_[session.get()] = std::move(connection);
  return session;
}

void LSKSimulatedDevice::dropConnections() {
  // The end of a session calls back into the device and can change the server's list, so a
  // separate list is walked.
  auto sessions = server_->clientSessions();
  for (const auto& session : sessions) session->invalidate();
}

std::size_t LSKSimulatedDevice::connectionCount() const { return connections_.size(); }

// Leaves out tasks that were started but have not had their turn on the main loop, and counts
// those waiting for a prompt or a slow answer.
std::size_t LSKSimulatedDevice::runningOperationCount() const {
  return static_cast<std::size_t>(std::count_if(operations_.begin(), operations_.end(), [](const auto& weak) {
    auto op = weak.lock();
    return op && op->hasBegun() && !op->isFinished();
  }));
}

bool LSKSimulatedDevice::isInClass() const {
  return std::any_of(connections_.begin(), connections_.end(), [](const auto& entry) { return entry.second.joined; });
}

void LSKSimulatedDevice::serverClientSessionEnqueueOperation(const std::shared_ptr<KXTTaskServer>&,
                                                             const std::shared_ptr<KXTTaskSession>&,
                                                             const std::shared_ptr<KXTTaskOperation>& operation) {
  // main() only posts the body to a later turn of the main loop.
  operation->start();
}

void LSKSimulatedDevice::serverClientSessionDidInvalidate(const std::shared_ptr<KXTTaskServer>&,
                                                          const std::shared_ptr<KXTTaskSession>& session) {
  // The joined mark and an accepted remote connection go with the entry, so a teacher who connects
  // again has to earn both anew.
  connections_.erase(session.get());
  // Clears just the subscriptions whose operation is gone; finished ones that something still
  // holds are removed in propertiesDidChange.
  std::erase_if(subscriptions_, [](const auto& weak) { return weak.expired(); });
  auto self = sharedAs<LSKSimulatedDevice>();
  notifyObservers([&](LSKSimulatedDeviceObserver& o) { o.simulatedDeviceConnectionDidEnd(*self, session); });
}

// Decides what the peer may ask. The course is filled in wherever it can be found, even if the
// role comes out as Untrusted; an inviting session returns before that and gets none.
LSKSimulatedDevice::Role LSKSimulatedDevice::roleOfSession(const KXTTaskSession& session,
                                                           FWFControlGroupIdentifierRef* course) {
  // Every request asks: the hello's entries are read where they are, and
  // the course its session identifier names is parsed once per text.
  const PFValue::Dictionary& info = session.userInfo();
  if (auto inviting = info.find(kLSKSimulatedDeviceInvitingUserInfoKey);
      inviting != info.end() && inviting->second.boolValue() == true)
    return Role::Inviting;
  auto found = connections_.find(&session);
  const std::string* text = nullptr;
  if (auto entry = info.find(LSKTaskClientSessionIdentifierUserInfoKey); entry != info.end())
    text = entry->second.stringValue();
  if (text && found != connections_.end()) {
    Connection& connection = found->second;
    // The text is compared as well, since a session's user info may change. An identifier that
    // does not parse is cached as null, so it is not parsed again with each request.
    if (!connection.helloCourse || connection.helloCourse->first != *text) {
      auto sessionIdentifier = FWFControlSessionIdentifier::initWithString(*text);
      connection.helloCourse.emplace(*text, sessionIdentifier ? sessionIdentifier->groupIdentifier() : nullptr);
    }
    *course = connection.helloCourse->second;
  } else if (text) {
    if (auto sessionIdentifier = FWFControlSessionIdentifier::initWithString(*text)) *course = sessionIdentifier->groupIdentifier();
  }
  if (found == connections_.end()) return Role::Untrusted;
  const Connection& connection = found->second;
  if (connection.viaRelay) {
    // The course of the invitation is used when the session itself names none.
    if (!*course) *course = connection.invitedCourse;
    return connection.remoteConnectionAccepted ? Role::Trusted : Role::Untrusted;
  }
  if (*course) {
    if (const auto* enrolment = state_->enrolmentForCourse(**course)) {
      // Where the carrier authenticated the teacher, the certificate must be
      // one the device was given for that course.
      if (!connection.peerCertificate) return Role::Trusted;
      // The peer's certificate must equal one of the stored ones; no chain is followed. An
      // enrolment without certificates therefore trusts no authenticated peer.
      for (const auto& anchor : enrolment->anchorCertificates) {
        if (anchor->isEqual(*connection.peerCertificate)) return Role::Trusted;
      }
      // Returns at once: for an enrolled course, an accepted remote connection does not make up
      // for a wrong certificate.
      return Role::Untrusted;
    }
  }
  // Reached when there is no course or the device is not enrolled in it. What is left is the
  // student's own yes to this connection.
  return connection.remoteConnectionAccepted ? Role::Trusted : Role::Untrusted;
}

std::shared_ptr<KXTTaskOperation> LSKSimulatedDevice::serverClientSessionOperationForRequest(
    const std::shared_ptr<KXTTaskServer>&, const std::shared_ptr<KXTTaskSession>& session,
    const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  if (!request || !session) {
    PFSetError(error, KXTErrorWithCodeAndUserInfo(KXTErrorInvalidParameter, {{kKXTInvalidParameterErrorKey, PFValue("request")}}));
    return nullptr;
  }
  FWFControlGroupIdentifierRef course;
  const Role role = roleOfSession(*session, &course);
  const bool invitation = dynamic_cast<const LSKInviteToCourseRequest*>(request.get()) != nullptr;
  const bool remoteQuestion = dynamic_cast<const LSKRemoteConnectionRequest*>(request.get()) != nullptr;
  // An inviting session may send invitations and nothing else, an untrusted one just the remote
  // connection question, and a trusted one anything but invitations. The refusal comes before
  // makeOperation, so observers do not hear of such a request.
  if ((role == Role::Inviting && !invitation) || (role == Role::Untrusted && !remoteQuestion) ||
      (role != Role::Inviting && invitation)) {
    PFSetError(error, refused());
    return nullptr;
  }
  // Set on each trusted request, so with teachers of two courses connected the active course is
  // the one that asked last. It is set before the operation exists, hence before the request is
  // carried out.
  if (role == Role::Trusted && course) state_->setActiveCourse(course);
  return makeOperation(session, request, course);
}

std::shared_ptr<LSKSimulatedDevice::Operation> LSKSimulatedDevice::makeOperation(
    const std::shared_ptr<KXTTaskSession>& session, const std::shared_ptr<KXTTaskRequest>& request,
    const FWFControlGroupIdentifierRef& course) {
  // Comes before the faults are looked at, so observers also hear of requests that a fault will
  // refuse.
  notifyObservers([&](LSKSimulatedDeviceObserver& observer) { observer.simulatedDeviceDidReceiveRequest(*this, *request); });
  auto weak = weakAs<LSKSimulatedDevice>();
  const auto& faults = configuration_.faults;
  const std::string className = request->className();
  using Body = Operation::Body;
  Body body;
  // "*" spares the handshake requests, but naming one of them outright refuses it all the same.
  if (faults.refusedRequestClasses.contains(className) ||
      (faults.refusedRequestClasses.contains("*") && !isHandshakeRequest(className))) {
    body = [](const std::shared_ptr<Operation>& op) {
      op->endOperationWithError(LSKErrorWithCodeAndUserInfo(LSKErrorDeclinedByDevice));
    };
  } else if (dynamic_cast<const LSKDevicePropertyNotificationSubscriptionRequest*>(request.get())) {
    body = [weak, course](const std::shared_ptr<Operation>& op) {
      if (auto device = weak.lock()) device->startSubscription(op, course);
    };
  } else if (dynamic_cast<const LSKConnectWithoutBeaconAssertionRequest*>(request.get())) {
    // Holds until the teacher cancels it; nothing else to do here.
    body = [](const std::shared_ptr<Operation>&) {};
  } else if (dynamic_cast<const LSKInviteToCourseRequest*>(request.get())) {
    body = [weak](const std::shared_ptr<Operation>& op) {
      if (auto device = weak.lock()) device->runInvitation(op);
    };
  } else if (dynamic_cast<const LSKRemoteConnectionRequest*>(request.get())) {
    body = [weak](const std::shared_ptr<Operation>& op) {
      if (auto device = weak.lock()) device->runRemoteConnectionQuestion(op);
    };
  } else if (dynamic_cast<const LSKDownloadResourcesRequest*>(request.get())) {
    body = [weak, course](const std::shared_ptr<Operation>& op) {
      if (auto device = weak.lock()) device->runDownload(op, course);
    };
  } else {
    body = [weak](const std::shared_ptr<Operation>& op) {
      auto device = weak.lock();
      if (!device) return op->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost));
      // No outcome means that the state does not handle this kind of request; an outcome with an
      // error means that it tried and failed. The teacher gets a different error for each.
      auto outcome = device->state_->performRequest(*op->request());
      if (!outcome) return op->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorNoHandler));
      // One unit of work, done once the device has carried it out: the
      // teacher's progress sheet sees each device finish.
      op->setTotalUnitCount(1);
      // A failed request stays at 0 of 1. The counts are set before the end, while the task is
      // still running.
      if (!outcome->error) op->setCompletedUnitCount(1);
      // The task ends before the observers below are told, so they find both the state changed and
      // the teacher answered.
      op->endWithOutcome(*outcome);
      const bool lock = std::dynamic_pointer_cast<LSKLockRequest>(op->request()) ||
                        std::dynamic_pointer_cast<LSKUnlockRequest>(op->request());
      if (lock && !outcome->error)
        device->notifyObservers([&](LSKSimulatedDeviceObserver& o) { o.simulatedDeviceLockDidChange(*device); });
      if (auto* open = dynamic_cast<const LSKOpenURLRequest*>(op->request().get()); open && !outcome->error) {
        const std::string URL = open->URL() ? open->URL()->absoluteString() : std::string();
        device->notifyObservers([&](LSKSimulatedDeviceObserver& o) { o.simulatedDeviceDidOpenURL(*device, URL); });
      }
      auto* leave = dynamic_cast<const LSKLeaveControlGroupRequest*>(op->request().get());
      // The connection must outlast the answer just given, so it is closed a little later and not
      // here.
      if (leave && !outcome->error) device->endConnectionsOfCourseSoon(leave->groupIdentifier());
    };
  }
  if (faults.promptedRequestClasses.contains(className)) {
    // The student is asked first; the request runs once the student said yes.
    // A slow device answers that long after the student said yes.
    auto timers = configuration_.timers;
    const double duration = faults.promptDuration;
    const double answerDelay = faults.answerDelay;
    // Wraps whichever body was chosen above, a refusal included: a request that is both prompted
    // and refused shows the prompt first and is declined after it.
    body = [inner = std::move(body), timers, duration, answerDelay](const std::shared_ptr<Operation>& op) {
      op->postNotificationWithName(LSKOperationDidBeginPromptingForRequestPermissionNotificationName);
      op->keepTimer(timers->scheduleTimerWithIdentifierTimeIntervalFireHandler(
          "LSKSimulatedDevicePrompt", duration, [inner, op, timers, answerDelay] {
            // The teacher may have cancelled while the prompt was up; no end of the prompt is
            // announced then.
            if (!op->isExecuting() || op->isCanceled()) return;
            op->postNotificationWithName(LSKOperationDidEndPromptingForRequestPermissionNotificationName);
            // With a prompt of 3 and an answer delay of 2, the request runs 5 after it began.
            if (answerDelay <= 0) return inner(op);
            op->keepTimer(timers->scheduleTimerWithIdentifierTimeIntervalFireHandler(
                "LSKSimulatedDeviceAnswer", answerDelay, [inner, op] {
                  if (op->isExecuting() && !op->isCanceled()) inner(op);
                }));
          }));
    };
  }
  const bool prompted = faults.promptedRequestClasses.contains(className);
  // The prompt's body already waits for the answer delay. Passing it here as well would count it
  // twice, giving 7 instead of 5 in the case of 3 and 2.
  auto operation = std::make_shared<Operation>(request, configuration_.timers, prompted ? 0.0 : faults.answerDelay,
                                               std::move(body));
  (void)session;
  // The list holds weak pointers for counting and keeps no task alive. Clearing it with each new
  // request stops it from growing over a long class.
  std::erase_if(operations_, [](const auto& weak) {
    auto op = weak.lock();
    return !op || op->isFinished();
  });
  operations_.push_back(operation);
  return operation;
}

// ---------------------------------------------------------------------------
// Shared files

void LSKSimulatedDevice::runDownload(const std::shared_ptr<Operation>& operation,
                                     const FWFControlGroupIdentifierRef& course) {
  auto request = std::dynamic_pointer_cast<LSKDownloadResourcesRequest>(operation->request());
  // A missing list, an empty one and one over the limit are turned down alike, before any transfer
  // is set up.
  if (!request || !request->resources() || request->resources()->empty() ||
      request->resources()->size() > LSKDownloadResourcesOperation::kMaximumResourceCount) {
    return operation->endOperationWithError(LSKErrorWithCodeAndUserInfo(
        LSKErrorInvalidParameter, {{kLSKInvalidParameterErrorKey, PFValue("resources")}}));
  }
  // The teacher's file server must be one the device trusts for the class
  // the request came through.
  const auto* enrolment = course ? state_->enrolmentForCourse(*course) : nullptr;
  // Stricter than roleOfSession, which can trust a connection without certificates: here there
  // must be at least one to check the file server against.
  if (!enrolment || enrolment->anchorCertificates.empty())
    return operation->endOperationWithError(LSKErrorWithCodeAndUserInfo(LSKErrorMissingCredentials));
  auto download = std::make_shared<LSKDownloadResourcesOperation>(
      *request->resources(), identity(), enrolment->anchorCertificates,
      PFPathByAppendingComponent(home_->directory(), "Downloads"));
  auto weak = weakAs<LSKSimulatedDevice>();
  // Copies the transfer's progress to the teacher's task, so the teacher sees the units of the
  // download itself.
  download->addTargetSelectorForOperationEvents(
      nullptr,
      [operation](const std::shared_ptr<KXTOperation>& progressed) {
        operation->setTotalUnitCount(progressed->totalUnitCount());
        operation->setCompletedUnitCount(progressed->completedUnitCount());
      },
      KXTOperationEventProgressed);
  download->addTargetSelectorForOperationEvents(
      nullptr,
      [operation, weak](const std::shared_ptr<KXTOperation>& finished) {
        auto done = std::static_pointer_cast<LSKDownloadResourcesOperation>(finished);
        auto device = weak.lock();
        // The download's own error goes first; a device that has gone away meanwhile is reported
        // as a lost connection.
        if (done->error() || !device) {
          return operation->endOperationWithError(done->error() ? done->error()
                                                                : KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost));
        }
        for (const auto& URL : done->resourceFileURLs()) {
          auto contents = PFFileManager::defaultManager().contentsAtPath(URL.path(), LSKDownloadResourcesOperation::kMaximumResourceSize);
          // The hash is taken from the file as it lies on disk, so it shows what really arrived. A
          // file that cannot be read is still recorded, with an empty hash.
          LSKSimulatedDeviceState::ReceivedFile file{URL.path(), contents ? PFHexEncode(PFSHA256(*contents)) : std::string()};
          device->state_->recordReceivedFile(file);
          device->notifyObservers([&](LSKSimulatedDeviceObserver& o) { o.simulatedDeviceDidReceiveFile(*device, file); });
        }
        // Ends after all files are recorded, so a teacher who sees success can rely on the records
        // being there.
        operation->endOperationWithResultObject(nullptr);
      },
      KXTOperationEventFinished);
  // Ties the transfer to the task: when the teacher cancels, operationWillFinish cancels the
  // download. Clearing the list also lets go of the download, whose event blocks hold the task.
  operation->keepTimer(PFMakeCancelable([download] { download->cancel(); }));
  if (configuration_.faults.downloadDelay <= 0) return download->start();
  operation->keepTimer(configuration_.timers->scheduleTimerWithIdentifierTimeIntervalFireHandler(
      "LSKSimulatedDeviceDownload", configuration_.faults.downloadDelay, [download] {
        // The download may have been ended while it waited, and must not be started then.
        if (!download->isFinished()) download->start();
      }));
}

// ---------------------------------------------------------------------------
// Subscriptions and notifications

void LSKSimulatedDevice::startSubscription(const std::shared_ptr<Operation>& operation,
                                           const FWFControlGroupIdentifierRef& course) {
  // Used without a null check because makeOperation chose this method by the same cast.
  auto* request = dynamic_cast<const LSKDevicePropertyNotificationSubscriptionRequest*>(operation->request().get());
  // Keys are required here so that propertiesDidChange can go through them without checking again.
  if (!request->propertyKeys()) return operation->endOperationWithError(LSKInvalidParameterError("propertyKeys"));
  // The task is left open on purpose: the subscription lasts as long as its operation runs.
  subscriptions_.push_back(operation);
  auto session = operation->session();
  // Without a course the subscription still works, but it does not count as joining a class.
  if (!session || !course) return;
  auto found = connections_.find(session.get());
  // A connection joins once; further subscriptions on it add keys to watch and do not announce the
  // device again.
  if (found == connections_.end() || found->second.joined) return;
  found->second.joined = true;
  didJoinClass(course);
}

// Sends each subscriber just the keys it asked for. With keys A and B subscribed and changes to B
// and C, it gets B; where nothing matches, no notification goes out.
void LSKSimulatedDevice::propertiesDidChange(const PFValue::Dictionary& changes) {
  std::erase_if(subscriptions_, [](const auto& weak) {
    auto op = weak.lock();
    return !op || op->isFinished();
  });
  // Posting may lead to a session ending, which edits the list, so a copy is walked.
  auto snapshot = subscriptions_;
  for (const auto& weak : snapshot) {
    auto op = weak.lock();
    auto session = op ? op->session() : nullptr;
    if (!session || !session->isValid()) continue;
    auto* request = dynamic_cast<const LSKDevicePropertyNotificationSubscriptionRequest*>(op->request().get());
    PFValue::Dictionary subscribed;
    for (const auto& key : *request->propertyKeys()) {
      auto found = changes.find(key);
      if (found != changes.end()) subscribed[key] = found->second;
    }
    if (!subscribed.empty()) session->postNotificationWithName(LSKDevicePropertiesDidChangeNotificationName, subscribed);
  }
}

void LSKSimulatedDevice::logEventsDidChange() {
  for (const auto& [key, connection] : connections_) {
    auto session = connection.session.lock();
    // Carries the name alone, without the events. Connections that have not joined a class get
    // nothing.
    if (session && connection.joined) session->postNotificationWithName(LSKLogEventsDidChangeNotificationName);
  }
}

void LSKSimulatedDevice::didJoinClass(const FWFControlGroupIdentifierRef& course) {
  auto self = sharedAs<LSKSimulatedDevice>();
  notifyObservers([&](LSKSimulatedDeviceObserver& o) { o.simulatedDeviceDidJoinClass(*self, course); });
  // Observers hear of each join, but the faults are timed from the first one. A teacher who
  // reconnects after a drop does not start them over.
  if (faultsScheduled_) return;
  faultsScheduled_ = true;
  std::weak_ptr<LSKSimulatedDevice> weak = self;
  const auto& faults = configuration_.faults;
  auto& timers = *configuration_.timers;
  if (faults.dropAfter) {
    faultTimers_.push_back(timers.scheduleTimerWithIdentifierTimeIntervalFireHandler(
        "LSKSimulatedDeviceDrop", *faults.dropAfter, [weak] {
          if (auto device = weak.lock()) {
            simulatedDeviceLogger().info("%{public}@: dropping its connections", device->name());
            // Set before the sessions end, so that code run by their ending can already see it.
            device->dropped_ = true;
            device->dropConnections();
          }
        }));
  }
  if (faults.sleepAfter) {
    faultTimers_.push_back(timers.scheduleTimerWithIdentifierTimeIntervalFireHandler(
        "LSKSimulatedDeviceSleep", *faults.sleepAfter, [weak] {
          if (auto device = weak.lock()) device->state_->setScreenOn(false);
        }));
  }
  // The first switch comes after one interval and opens the first installed application.
  if (faults.switchAppsEvery) scheduleAppSwitch(*faults.switchAppsEvery, 0);
  if (faults.userChangeAfter) {
    faultTimers_.push_back(timers.scheduleTimerWithIdentifierTimeIntervalFireHandler(
        "LSKSimulatedDeviceUserChange", *faults.userChangeAfter, [weak] {
          auto device = weak.lock();
          if (!device) return;
          const auto& profile = device->configuration_.profile;
          // Plays a guest taking over: a base identifier "s1" becomes "s1-guest" with the given
          // name "Guest", while the family name stays that of the profile.
          device->state_->changeUser(profile.userBaseIdentifier + "-guest", "Guest of " + profile.userDisplayName,
                                     "Guest", profile.userFamilyName);
        }));
  }
}

// Each timer sets up the next one, and the member holds the current one so that the destructor can
// cancel it. The counter keeps rising and is wrapped when used: with three applications the order
// is 0, 1, 2, 0.
void LSKSimulatedDevice::scheduleAppSwitch(double interval, std::size_t next) {
  std::weak_ptr<LSKSimulatedDevice> weak = weakAs<LSKSimulatedDevice>();
  appSwitchTimer_ = configuration_.timers->scheduleTimerWithIdentifierTimeIntervalFireHandler(
      "LSKSimulatedDeviceAppSwitch", interval, [weak, interval, next] {
        auto device = weak.lock();
        if (!device) return;
        const auto& apps = device->configuration_.profile.installedApplications;
        // Without applications the chain ends here, as no further timer is set.
        if (apps.empty()) return;
        const auto& app = apps[next % apps.size()].bundleIdentifier;
        // Read before the new application opens, since opening it may change which one is in
        // front.
        const auto previous = device->state_->device().primaryOpenApplication();
        // The old application closes only once the new one has opened and differs from it; with a
        // single application installed, it stays open.
        if (device->state_->userOpensApp(app) && previous && *previous != app) device->state_->userClosesApp(*previous);
        device->scheduleAppSwitch(interval, next + 1);
      });
}

void LSKSimulatedDevice::endConnectionsOfCourseSoon(const FWFControlGroupIdentifierRef& course) {
  if (!course) return;
  // After the answer has gone out: a device that left a course does not
  // stay in its class.
  std::weak_ptr<LSKSimulatedDevice> weak = weakAs<LSKSimulatedDevice>();
  // Kept with the fault timers so that the destructor cancels it as well.
  faultTimers_.push_back(configuration_.timers->scheduleTimerWithIdentifierTimeIntervalFireHandler(
      "LSKSimulatedDeviceLeave", 0.5, [weak, course] {
        auto device = weak.lock();
        if (!device) return;
        std::vector<std::shared_ptr<KXTTaskSession>> ending;
        // Sessions are collected first and ended afterwards, because ending one erases its entry
        // from the map being walked.
        for (const auto& [key, connection] : device->connections_) {
          auto session = connection.session.lock();
          if (!session) continue;
          FWFControlGroupIdentifierRef sessionCourse;
          const PFValue info(session->userInfo());
          if (const std::string* text = info[LSKTaskClientSessionIdentifierUserInfoKey].stringValue()) {
            if (auto identifier = FWFControlSessionIdentifier::initWithString(*text)) sessionCourse = identifier->groupIdentifier();
          }
          // Goes by the course in the session's own user info, so connections to other courses,
          // and those that name none, stay open.
          if (sessionCourse && sessionCourse->isEqual(*course)) ending.push_back(session);
        }
        for (const auto& session : ending) session->invalidate();
      }));
}

// ---------------------------------------------------------------------------
// Invitations

void LSKSimulatedDevice::runInvitation(const std::shared_ptr<Operation>& operation) {
  auto* request = dynamic_cast<const LSKInviteToCourseRequest*>(operation->request().get());
  auto invitation = request->invitation();
  auto self = sharedAs<LSKSimulatedDevice>();
  if (!invitation || !invitation->courseIdentifier()) {
    return operation->endOperationWithError(LSKInvalidParameterError("invitation"));
  }
  // The fault is asked first, so a device set to reject does not consult its user at all.
  if (configuration_.faults.rejectsInvitations || configuration_.user->declinesInvitation(*invitation)) {
    auto error = LSKErrorWithCodeAndUserInfo(LSKErrorDeclinedByDevice);
    operation->endOperationWithError(error);
    notifyObservers([&](LSKSimulatedDeviceObserver& o) { o.simulatedDeviceInvitationDidFail(*self, error); });
    return;
  }
  std::weak_ptr<LSKSimulatedDevice> weak = self;
  // Set before the answer is sent, since the teacher's verdict on it arrives as a notification to
  // this same task, which stays open until then.
  operation->setNotificationHandler([weak](const std::shared_ptr<Operation>& op, const std::string& name,
                                           const PFValue::Dictionary& userInfo) {
    if (auto device = weak.lock()) device->invitationDidReceiveNotification(op, name, userInfo);
  });
  // Asked for at once, while the answer itself goes out after the configured delay.
  auto PIN = configuration_.user->PINForInvitation(*invitation);
  // Without a PIN the invitation stays on the screen until the teacher ends it.
  if (!PIN) return;
  const std::string course = invitation->courseIdentifier()->stringValue();
  // The task keeps the timer, so the timer's block holds the task weakly to avoid a ring.
  std::weak_ptr<Operation> weakOperation = operation;
  operation->keepTimer(configuration_.timers->scheduleTimerWithIdentifierTimeIntervalFireHandler(
      "LSKSimulatedDeviceInvitationAnswer", configuration_.invitationAnswerDelay, [weak, weakOperation, PIN = *PIN, course] {
        auto device = weak.lock();
        auto op = weakOperation.lock();
        if (!device || !op || !op->isExecuting()) return;
        const auto& profile = device->configuration_.profile;
        const auto& state = *device->state_;
        // The current user counts, who may be a guest by now; the profile fills in when the state
        // has none.
        const std::string base = state.currentUserBaseIdentifier().empty() ? profile.userBaseIdentifier
                                                                           : state.currentUserBaseIdentifier();
        // The user identifier joins base and course: "s1" and "C1" give "s1/C1".
        // invitationDidReceiveNotification builds the enrolment's identifier in the same form, and
        // the two must match for the teacher to know the student again.
        PFValue::Dictionary student{
            {kLSKEDUUserIdentifierKey, PFValue(base + "/" + course)},
            {kLSKAdHocConfigurationStudentDisplayNameKey,
             PFValue(state.device().userDisplayName().value_or(profile.userDisplayName))},
            {kLSKAdHocConfigurationStudentGivenNameKey, PFValue(state.device().userGivenName().value_or(""))},
            {kLSKAdHocConfigurationStudentFamilyNameKey, PFValue(state.device().userFamilyName().value_or(""))},
        };
        // The image entries are left out altogether when there is no picture.
        if (!state.userImageData().empty()) {
          student[kLSKAdHocConfigurationStudentImageIdentifierKey] = PFValue(state.userImageIdentifier());
          student[kLSKAdHocConfigurationStudentImageDataKey] = PFValue(state.userImageData());
        }
        // Sends the answer without ending the task; success or failure is for the teacher to say.
        op->postNotificationWithName(LSKInviteToCourseDidAcceptNotificationName,
                                     {{LSKInviteToCoursePinUserInfoKey, PFValue(PIN)},
                                      {LSKInviteToCourseStudentInformationUserInfoKey, PFValue(std::move(student))}});
      }));
}

// Handles the teacher's verdict on the answer. A failure ends the task at once, while a success
// leaves it running until the enrolment has been written to disk.
void LSKSimulatedDevice::invitationDidReceiveNotification(const std::shared_ptr<Operation>& operation,
                                                          const std::string& name, const PFValue::Dictionary& userInfo) {
  auto self = sharedAs<LSKSimulatedDevice>();
  auto* request = dynamic_cast<const LSKInviteToCourseRequest*>(operation->request().get());
  const auto& invitation = request->invitation();
  const auto fail = [&](PFErrorRef error) {
    operation->endOperationWithError(error);
    notifyObservers([&](LSKSimulatedDeviceObserver& o) { o.simulatedDeviceInvitationDidFail(*self, error); });
  };
  if (name == LSKInviteToCourseDidFailNotificationName) {
    const PFValue info(userInfo);
    const std::string* reason = info[LSKInviteToCourseReasonUserInfoKey].stringValue();
    // Any other reason, a missing one included, is put down to the student information.
    const bool wrongPIN = reason && *reason == LSKInviteToCourseFailureReasonInvalidPin;
    simulatedDeviceLogger().info("%{public}@: the teacher refused the answer to the invitation (%{public}@)", this->name(),
                  reason ? *reason : std::string("no reason"));
    return fail(LSKInvalidParameterError(wrongPIN ? "pin" : "studentInformation"));
  }
  // Other notifications are ignored and leave the invitation waiting.
  if (name != LSKInviteToCourseDidSucceedNotificationName) return;
  LSKSimulatedEnrolment enrolment;
  enrolment.courseIdentifier = invitation->courseIdentifier();
  const std::string base = state_->currentUserBaseIdentifier().empty() ? configuration_.profile.userBaseIdentifier
                                                                       : state_->currentUserBaseIdentifier();
  enrolment.baseStudentIdentifier = base;
  enrolment.studentIdentifier = base + "/" + invitation->courseIdentifier()->stringValue();
  enrolment.courseName = invitation->courseName();
  if (invitation->anchorCertificateDatas()) {
    for (const auto& data : *invitation->anchorCertificateDatas()) {
      PFErrorRef error;
      auto certificate = LSKCertificate::certificateWithData(data, &error);
      // A certificate that cannot be read fails the whole invitation, and nothing is queued for
      // saving.
      if (!certificate) return fail(error);
      enrolment.anchorCertificates.push_back(std::move(certificate));
    }
  }
  auto& pending = pendingEnrolments();
  // The first enrolment of a turn posts the block and later ones just join the list: thirty
  // devices accepted in the same turn lead to one block and one save call.
  if (pending.empty()) PFRunLoop::main().performBlock([] { keepPendingEnrolments(); });
  pending.push_back({self, operation, std::move(enrolment)});
}

std::vector<LSKSimulatedDevice::PendingEnrolment>& LSKSimulatedDevice::pendingEnrolments() {
  PF_ASSERT_MAIN_THREAD();
  // Shared by all devices and never deleted, so no destructor runs on it at exit. The main thread
  // assertion takes the place of a lock.
  static auto* pending = new std::vector<PendingEnrolment>();
  return *pending;
}

// Writes all waiting enrolments in one call and then lets each device act on its result. The state
// is changed after the save, so a list for disk has to be built from the state plus what this
// batch adds.
void LSKSimulatedDevice::keepPendingEnrolments() {
  // Emptied before any work, so an enrolment that arrives from a callback below starts a new batch
  // with its own block. The clear is needed because a moved-from vector has no guaranteed
  // contents.
  auto pending = std::move(pendingEnrolments());
  pendingEnrolments().clear();
  std::vector<std::shared_ptr<LSKSimulatedDevice>> devices;
  std::vector<LSKSimulatedDeviceHome::EnrolmentSave> saves;
  for (const auto& item : pending) {
    auto device = item.device.lock();
    // A device that has gone is stored as null to keep the indexes equal to those of the pending
    // list. The others are held strongly, which keeps the home pointers in the saves valid.
    devices.push_back(device);
    if (!device) continue;
    // What the device keeps once this enrolment is made (an earlier one of
    // the same turn included).
    std::vector<LSKSimulatedEnrolment> kept = device->state_->enrolments();
    // The state does not know the earlier enrolments of this batch yet. If one device accepted A
    // and then B, the list for B starts from the one with A, and both are written.
    for (const auto& earlier : saves)
      if (earlier.home == device->home_.get()) kept = earlier.enrolments;
    std::erase_if(kept, [&](const auto& e) { return e.courseIdentifier->isEqual(*item.enrolment.courseIdentifier); });
    kept.push_back(item.enrolment);
    // Leaves one save for each home, the latest and most complete.
    std::erase_if(saves, [&](const auto& earlier) { return earlier.home == device->home_.get(); });
    saves.push_back({device->home_.get(), std::move(kept)});
  }
  const auto errors = LSKSimulatedDeviceHome::saveEnrolmentsOfHomes(saves);
  for (std::size_t index = 0; index < pending.size(); ++index) {
    if (!devices[index]) continue;
    PFErrorRef error;
    // Errors come in the order of the saves, not of the pending list. Two enrolments of one home
    // share a save, and so its error.
    for (std::size_t save = 0; save < saves.size(); ++save)
      if (saves[save].home == devices[index]->home_.get()) error = errors[save];
    devices[index]->actOnKeptEnrolment(pending[index].operation, pending[index].enrolment, error);
  }
}

void LSKSimulatedDevice::actOnKeptEnrolment(const std::shared_ptr<Operation>& operation,
                                            LSKSimulatedEnrolment enrolment, const PFErrorRef& error) {
  auto self = sharedAs<LSKSimulatedDevice>();
  if (error) {
    simulatedDeviceLogger().error("%{public}@: failed to keep the courses: %{public}@", name(), PFVerboseDescription(error));
    // The teacher may have ended the task while it waited for the disk. Observers are told in
    // either case.
    if (operation->isExecuting()) operation->endOperationWithError(error);
    notifyObservers([&](LSKSimulatedDeviceObserver& o) { o.simulatedDeviceInvitationDidFail(*self, error); });
    return;
  }
  {
    // Kept already: the change of the enrolments is not saved again.
    enrolmentKeptInBatch_ = true;
    state_->enrol(enrolment);
    enrolmentKeptInBatch_ = false;
  }
  // The enrolment stands even if the task ended in the meantime, as it is on disk already.
  if (operation->isExecuting()) operation->endOperationWithResultObject(nullptr);
  notifyObservers([&](LSKSimulatedDeviceObserver& o) { o.simulatedDeviceDidEnrol(*self, enrolment); });
}

// ---------------------------------------------------------------------------
// Remote connection questions

void LSKSimulatedDevice::runRemoteConnectionQuestion(const std::shared_ptr<Operation>& operation) {
  auto* request = dynamic_cast<const LSKRemoteConnectionRequest*>(operation->request().get());
  const double duration = request->notificationDuration();
  // NaN passes both comparisons, hence the separate check for a finite number. Zero is allowed and
  // leaves room just for an immediate answer.
  if (!std::isfinite(duration) || duration < 0 || duration > 3600) {
    return operation->endOperationWithError(LSKInvalidParameterError("notificationDuration"));
  }
  // The fault that rejects invitations declines this question too, without asking the user.
  std::int64_t answer = configuration_.faults.rejectsInvitations ? LSKRemoteConnectionResultObject::Declined
                                                                 : configuration_.user->answerToRemoteConnection();
  double delay = configuration_.remoteConnectionAnswerDelay;
  // With a duration of 10, an answer due after 15 becomes no decision at 10, while one due after 5
  // is given at 5. A delay equal to the duration still counts as an answer.
  if (answer == LSKRemoteConnectionResultObject::NoDecision || delay > duration) {
    // The question times out on the screen.
    answer = LSKRemoteConnectionResultObject::NoDecision;
    delay = duration;
  }
  std::weak_ptr<LSKSimulatedDevice> weak = weakAs<LSKSimulatedDevice>();
  std::weak_ptr<Operation> weakOperation = operation;
  operation->keepTimer(configuration_.timers->scheduleTimerWithIdentifierTimeIntervalFireHandler(
      "LSKSimulatedDeviceRemoteConnectionAnswer", delay, [weak, weakOperation, answer] {
        auto device = weak.lock();
        auto op = weakOperation.lock();
        if (!device || !op || !op->isExecuting()) return;
        if (answer == LSKRemoteConnectionResultObject::Accepted) {
          // Recorded on this connection before the task ends, so the teacher's next request
          // already finds the role Trusted. It is not kept beyond the connection.
          if (auto session = op->session()) {
            auto found = device->connections_.find(session.get());
            if (found != device->connections_.end()) found->second.remoteConnectionAccepted = true;
          }
        }
        // A refusal and a timeout are results like a yes, not errors; the task fails just for a
        // bad duration or a cancel.
        auto result = std::make_shared<LSKRemoteConnectionResultObject>();
        result->setResponse(answer);
        op->endOperationWithResultObject(result);
      }));
}
