/*
 * Runs an invitation session: arriving devices are shown the active course's invitation, answer
 * with a PIN, and are enrolled at once or after the app commits its approved students. A
 * connection waits under a time limit until its answer is accepted; its student is then an invitee
 * until that connection closes. Accepted answers gather in pending lists, which one queued burst
 * stores, enrols and reports. The normal end is endOperationIfNeeded, once the session is over and
 * no invitee or connection is left, with a timer forcing the end otherwise. The session's state
 * belongs to the main thread.
 */
#include "MentorixKit/classsession/MXKBroadcastCourseInvitationOperation.h"

#include <algorithm>

#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/classsession/MXKClassSessionDeviceConnections.h"
#include "MentorixKit/classsession/MXKInvitationHandlerEnvironment.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/classsession/MXKLocalizedPIN.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/storage/MXKStudentImageStore.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKInvitationSessionState.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogBatch.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"

MXKBroadcastCourseInvitationOperation::MXKBroadcastCourseInvitationOperation(std::shared_ptr<KXTTaskRequest> request)
    : MXKMentorixTaskOperation(std::move(request)) {}

MXKBroadcastCourseInvitationOperation::~MXKBroadcastCourseInvitationOperation() {
  if (finishTimer_) finishTimer_->cancel();
  if (forceFinishTimer_) forceFinishTimer_->cancel();
  for (auto& waiting : waitingForAnswer_) waiting.timer->cancel();
}

bool MXKBroadcastCourseInvitationOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                            PFErrorRef* error) {
  // The class is checked first because the cast on the next line does not check it.
  if (!validateRequestOfClass<MXKBroadcastCourseInvitationRequest>(request, error)) return false;
  const auto& pin = std::static_pointer_cast<MXKBroadcastCourseInvitationRequest>(request)->pin();
  // A PIN with anything but digits in it would match any answer of the
  // same length made of zeros.
  if (!pin || !MXKLocalizedPIN::PINWithString(*pin)) return PFSetError(error, LSKInvalidParameterError("request.pin"));
  return true;
}

std::optional<std::vector<std::int64_t>> MXKBroadcastCourseInvitationOperation::pinCodeFromPinString(
    const std::string& pin) {
  // The session's PIN and each answer go through this same conversion, so the two are compared as
  // lists of digits. Text that is not all digits gives nothing.
  return MXKLocalizedPIN::digitsFromString(pin);
}

std::vector<PFData> MXKBroadcastCourseInvitationOperation::anchorCertificateDatasWithCertificate(
    const std::shared_ptr<LSKCertificate>& certificate) {
  if (!certificate) return {};
  return {certificate->dataRepresentation()};
}

// --- Starting ------------------------------------------------------------------

void MXKBroadcastCourseInvitationOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  // Everything that can refuse the session is checked before the hub is asked to start it: an
  // active course, found in the catalog and modifiable, and a certificate for the invitation to
  // carry. Each refusal ends the operation with its own error and leaves no session behind.
  PF_ASSERT_MAIN_THREAD();
  auto broadcast = std::static_pointer_cast<MXKBroadcastCourseInvitationRequest>(request);
  auto hub = mxk_invitationHandlerLessonaryManager();
  if (!hub || !hub->activeCourseIdentifier()) {
    mxk_lessonaryGeneral().error("%{public}@: Can't start invite session when a course is not active", logName());
    return endOperationWithError(MXKError(MXKErrorCodeCourseNotActive));
  }
  hub_ = hub;
  const auto& catalog = hub->catalogController();
  auto course = catalog->courseWithIdentifier(*hub->activeCourseIdentifier());
  if (!course) return endOperationWithError(mxk_courseNotFoundError(*hub->activeCourseIdentifier()));
  if (!course->isModifiable()) {
    mxk_lessonaryGeneral().error("%{public}@: Can't start invite session for a course that is immutable", logName());
    return endOperationWithError(mxk_notModifiableError());
  }
  auto identity = hub->activeMentorixIdentity();
  auto certificate = identity ? identity->certificate() : nullptr;
  if (!certificate) return endOperationWithError(MXKError(MXKErrorCodeIdentityCertificateNotAvailable));
  auto teacherIdentifier = catalog->mentorixIdentifier();
  // The teacher is optional: without a record the invitation goes out with no name and no picture.
  // An unknown background likewise falls back to colour 0.
  auto teacher = teacherIdentifier ? catalog->studentWithIdentifier(*teacherIdentifier) : nullptr;
  auto background = MXKCourseBackground::backgroundForName(course->courseBackgroundName().value_or(""));
  invitation_ = std::make_shared<LSKCourseInvitation>(
      course->courseIdentifier(), course->courseName(), course->courseDescription(),
      MXKCourseMascot::courseMascotTypeForImageName(course->courseMascotImageName().value_or("")),
      background ? static_cast<std::int64_t>(background->colorType()) : 0,
      teacher ? teacher->displayName() : std::nullopt, teacher ? teacher->imageData() : std::nullopt,
      anchorCertificateDatasWithCertificate(certificate));
  // Validated: digits only.
  pinCode_ = pinCodeFromPinString(*broadcast->pin()).value_or(std::vector<std::int64_t>{});
  autoEnrollStudents_ = broadcast->autoEnrollStudents();
  const long connectionLimit = MXKClassSessionDeviceConnections::maximumConcurrentConnections();
  // A negative limit selects the fixed maximum for that case. Otherwise the larger value counts,
  // so a connection limit below kMaximumWaitingDevices still lets that many devices wait.
  maximumWaitingDevices_ = connectionLimit < 0 ? kMaximumWaitingDevicesWithoutConnectionLimit
                                               : std::max(kMaximumWaitingDevices, static_cast<std::size_t>(connectionLimit));
  invitationConnectionManagers_.clear();
  inviteesByStudentIdentifier_.clear();
  mxk_lessonaryGeneral().info("%{public}@: STARTING", logName());
  PFErrorRef error;
  // Last, because devices may arrive as soon as the hub has its delegate, and they need the
  // invitation, the PIN and the waiting limit set above.
  if (!hub->startInvitationSessionWithDelegate(self(), &error)) return endOperationWithError(error);
  // Set only after a successful start. Finishing and cancelling read it to decide whether there is
  // a session of this operation to stop.
  holdsSession_ = true;
}

// --- Devices arriving -------------------------------------------------------------

MXKBroadcastCourseInvitationOperation::Progress MXKBroadcastCourseInvitationOperation::progressOf(
    const MXKInvitationConnectionManager& manager) const {
  // A counted wrong PIN outranks the state of the client, so a device that has tried stays
  // Answering, which makeRoomForNewcomer never closes, for as long as its count is kept.
  if (wrongPINsByConnection_.count(&manager)) return Progress::Answering;
  const auto& client = manager.client();
  // A device welcomes the hello at once, and then shows the invitation.
  if (client && client->isConnected()) return Progress::ShowingInvitation;
  return Progress::Silent;
}

// Entries are only ever appended to waitingForAnswer_, so it is in order of arrival and the first
// match of a search is the longest waiting. False means that no waiting device may be closed and
// the newcomer has to go.
bool MXKBroadcastCourseInvitationOperation::makeRoomForNewcomer() {
  const double now = PFRunLoop::main().now();
  while (waitingForAnswer_.size() >= maximumWaitingDevices_) {
    // The one that has shown least goes, the longest waiting of those: a
    // connection that never said hello first, then one whose student had
    // longer than a PIN takes to type. One that has begun to answer stays
    // (its tries, and the session's, are counted).
    auto victim = std::find_if(waitingForAnswer_.begin(), waitingForAnswer_.end(), [&](const WaitingDevice& waiting) {
      return progressOf(*waiting.manager) == Progress::Silent;
    });
    if (victim == waitingForAnswer_.end())
      victim = std::find_if(waitingForAnswer_.begin(), waitingForAnswer_.end(), [&](const WaitingDevice& waiting) {
        return progressOf(*waiting.manager) == Progress::ShowingInvitation && now - waiting.arrival >= kTypingTime;
      });
    if (victim == waitingForAnswer_.end()) return false;
    // Moved out and erased before the manager is invalidated, because invalidation reports back to
    // this operation, which searches and changes the same list.
    auto closing = std::move(*victim);
    waitingForAnswer_.erase(victim);
    closing.timer->cancel();
    mxk_lessonaryGeneral().info("%{public}@: Closing a device that has not answered: %{public}@ devices wait",
                                logName(), maximumWaitingDevices_);
    closing.manager->invalidate();
  }
  return true;
}

void MXKBroadcastCourseInvitationOperation::refuseNewcomer() {
  mxk_lessonaryGeneral().info(
      "%{public}@: Refusing a device: the %{public}@ waiting devices are answering or showing the invitation",
      logName(), maximumWaitingDevices_);
}

void MXKBroadcastCourseInvitationOperation::addConnectionManager(const MXKInvitationConnectionManagerRef& manager) {
  // The connection goes into two lists: this one for as long as the session has to close it, and
  // waitingForAnswer_ until its answer is accepted or its time is up.
  invitationConnectionManagers_.push_back(manager);
  std::weak_ptr<MXKBroadcastCourseInvitationOperation> weak = weakAs<MXKBroadcastCourseInvitationOperation>();
  std::weak_ptr<MXKInvitationConnectionManager> weakManager = manager;
  // The time runs from arrival and a refused answer does not restart it, so repeated wrong PINs
  // cannot hold a place for longer than kAnswerTimeOut.
  auto timer = PFRunLoop::main().scheduleTimer(kAnswerTimeOut, [weak, weakManager] {
    auto self = weak.lock();
    auto waiting = weakManager.lock();
    // stopWaitingForAnswer doubles as the test whether the device still waits: once its answer was
    // accepted it returns false and the connection is left open.
    if (!self || !waiting || !self->stopWaitingForAnswer(*waiting)) return;
    mxk_lessonaryGeneral().info("%{public}@: Closing a device that sent no answer within %{public}@ s",
                                self->logName(), kAnswerTimeOut);
    waiting->invalidate();
  });
  waitingForAnswer_.push_back({manager, std::move(timer), PFRunLoop::main().now()});
}

// Returns whether the device was waiting. A repeated call finds no entry and does nothing, so the
// accepting, time-out and invalidation paths can all call it.
bool MXKBroadcastCourseInvitationOperation::stopWaitingForAnswer(const MXKInvitationConnectionManager& manager) {
  auto found = std::find_if(waitingForAnswer_.begin(), waitingForAnswer_.end(),
                            [&](const WaitingDevice& entry) { return entry.manager.get() == &manager; });
  if (found == waitingForAnswer_.end()) return false;
  found->timer->cancel();
  waitingForAnswer_.erase(found);
  return true;
}

void MXKBroadcastCourseInvitationOperation::invitationSessionDidAddNewInvitationTransport(
    const KXTTransportRef& transport) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(transport);
  // Turned away before a manager exists, so a late device adds nothing to the lists that the
  // ending session has to empty.
  if (isInviteSessionDone_ || isLockedOut()) {
    transport->close();
    return;
  }
  if (!makeRoomForNewcomer()) {
    refuseNewcomer();
    transport->close();
    return;
  }
  auto manager = MXKInvitationConnectionManager::managerWithTransport(
      transport, invitation_, weakAs<MXKBroadcastCourseInvitationOperation>());
  noteInBurst(": Connected to invitation managers");
  PF_LOG_DEBUG(mxk_lessonaryGeneral(), "%{public}@: Connected to invitation manager %{public}@", logName(),
               manager->description());
  addConnectionManager(manager);
}

void MXKBroadcastCourseInvitationOperation::invitationSessionDidAddNewInvitationClient(
    const std::shared_ptr<KXTTaskClient>& client) {
  PF_ASSERT_MAIN_THREAD();
  PF_ASSERT(client != nullptr, "Invalid parameter not satisfying: %@", "client");
  // The same gates as for a new transport, but here the connection already has a task client, so
  // turning it away invalidates that client.
  if (isInviteSessionDone_ || isLockedOut()) {
    client->invalidate();
    return;
  }
  if (!makeRoomForNewcomer()) {
    refuseNewcomer();
    client->invalidate();
    return;
  }
  auto manager = MXKInvitationConnectionManager::managerTakingOverTaskClient(
      client, invitation_, weakAs<MXKBroadcastCourseInvitationOperation>());
  mxk_lessonaryGeneral().info("%{public}@: Sending a invitation to an already connected client", logName());
  addConnectionManager(manager);
}

// --- Answers ---------------------------------------------------------------------------

void MXKBroadcastCourseInvitationOperation::refuseAnswer(const MXKInvitationConnectionManagerRef& manager,
                                                         const char* reason, bool countsAsWrongPIN) {
  // Counts every refusal, while wrongPINCount_ and the count per connection rise only for a wrong
  // PIN. A device refused because the session is locked thus adds 1 here and 0 there.
  ++refusedAnswerCount_;
  std::int64_t tries = 0;
  if (countsAsWrongPIN) {
    ++wrongPINCount_;
    // Keyed by the manager's address. invitationConnectionManagerDidInvalidate erases the entry,
    // so a later manager at the same address starts from zero.
    tries = ++wrongPINsByConnection_[manager.get()];
  }
  mxk_lessonaryGeneral().error("%{public}@: Refused an answer to the invitation (%{public}@); %ld of %ld wrong PINs used",
                               logName(), reason, static_cast<long>(wrongPINCount_),
                               static_cast<long>(kWrongPINsPerSession));
  // Sent before the connection may be invalidated below, as nothing can be sent through it
  // afterwards.
  manager->sendInvalidPinNotification();
  // Equality, not "at least", logs this line once, at the answer that reaches the limit.
  if (countsAsWrongPIN && wrongPINCount_ == kWrongPINsPerSession) {
    mxk_lessonaryGeneral().error(
        "%{public}@: Too many wrong PINs: the session takes no more answers; a new session needs a new PIN", logName());
  }
  // A device that keeps guessing, or one that comes after the session
  // stopped taking answers, loses its connection.
  if (tries >= kWrongPINsPerConnection || isLockedOut()) manager->invalidate();
}

// Sorts the pictures of a burst into those to keep and those to drop, then writes the kept ones in
// one call. The student objects are shared with the invitees, so an identifier cleared here is
// also gone from the record that enrolment copies later; this therefore has to run before
// enrolling.
void MXKBroadcastCourseInvitationOperation::storeInviteePictures(const std::vector<InviteePicture>& pictures) const {
  std::vector<std::pair<std::string, PFData>> batch;
  std::vector<MXKStudentRef> pictured;
  for (const auto& [student, imageData] : pictures) {
    const auto& imageIdentifier = student->imageIdentifier();
    // A student without an image identifier has no name to store a picture under, and none to
    // clear.
    if (!imageIdentifier) continue;
    PFErrorRef error;
    if (imageData) {
      if (!MXKStudentImageStore::isAcceptableDeviceImageData(*imageData))
        error = LSKErrorWithCodeAndUserInfo(LSKErrorInvalidParameter, {{kLSKItemNameErrorKey, PFValue("imageData")}});
      else if (mxk_requireValidText(imageIdentifier, "imageIdentifier", &error, false)) {
        batch.emplace_back(*imageIdentifier, *imageData);
        pictured.push_back(student);
        continue;
      }
      mxk_lessonaryGeneral().error("%{public}@: Failed to store user image: %{public}@", logName(),
                                   PFVerboseDescription(error));
    }
    // Without a kept picture the record names none, so that the device's
    // picture is fetched once it pairs.
    student->setImageIdentifier(std::nullopt);
  }
  if (batch.empty()) return;
  PFErrorRef error;
  if (MXKStudentImageStore::sharedStore()->storeImageDatas(batch, &error)) return;
  mxk_lessonaryGeneral().error("%{public}@: Failed to store user image: %{public}@", logName(),
                               PFVerboseDescription(error));
  // The batch was not stored, so none of its students may go on naming a picture.
  for (const auto& student : pictured) student->setImageIdentifier(std::nullopt);
}

bool MXKBroadcastCourseInvitationOperation::invitationConnectionManagerValidateInvitationResponse(
    const MXKInvitationConnectionManagerRef& manager, const MXKCourseInvitationResponseRef& response) {
  PF_ASSERT_MAIN_THREAD();
  // Returns true only for an accepted answer. After the end of the session, or without a response,
  // nothing is counted and nothing is sent.
  if (isInviteSessionDone_ || !response) return false;
  // Comes before the PIN is looked at, so even the right PIN is refused once the session is
  // locked.
  if (isLockedOut()) {
    refuseAnswer(manager, "the session takes no more answers", false);
    return false;
  }
  auto digits = pinCodeFromPinString(response->pin);
  // Compared whatever the answer looks like, so a refusal takes as long for
  // letters as for digits.
  const bool matches = MXKLocalizedPIN::digitsMatchInConstantTime(pinCode_, digits.value_or(std::vector<std::int64_t>{}));
  // Both tests are needed: an answer that is not all digits was compared as an empty list, and is
  // refused here whatever that comparison gave.
  if (!digits || !matches) {
    refuseAnswer(manager, digits ? "wrong PIN" : "the PIN is not all digits", true);
    return false;
  }
  const auto& student = response->student;
  PFErrorRef textError;
  // The identifier becomes the key of the invitee and of the enrolment, so an answer without a
  // usable one cannot be kept. It does not count as a wrong PIN, and the device stays in the
  // waiting list under its time limit.
  if (!student || !mxk_requireValidText(student->studentIdentifier(), "studentIdentifier", &textError, false)) {
    mxk_lessonaryGeneral().error("%{public}@: Refused an answer to the invitation: no usable student identifier",
                                 logName());
    manager->sendEnrollmentFailedNotification();
    return false;
  }
  // Kept with the pictures of the burst, before the app hears of the
  // invitee (it shows the picture) and before it is enrolled.
  picturesToStore_.emplace_back(student, response->imageData);
  auto invitee = std::make_shared<MXKInvitee>(student, response->publicCertificate, manager);
  // The student still becomes an invitee and is reported to the app; the enrolment step skips it
  // later for want of a certificate.
  if (!response->publicCertificate) {
    mxk_lessonaryGeneral().error("%{public}@: Student could not be enrolled because public key doesn't exist %{private}@",
                                 logName(), student->studentIdentifier());
  } else {
    noteInBurst(": Students did successfully accept the invitation");
    PF_LOG_DEBUG(mxk_lessonaryGeneral(), "%{public}@: Student did successfully accept invitation %{private}@",
                 logName(), student->studentIdentifier());
  }
  PF_LOG_DEBUG(mxk_lessonaryGeneral(), "%{public}@: Invitee accepted invitation %{private}@", logName(),
               invitee->description());
  // A later answer for the same student replaces the earlier one.
  inviteesByStudentIdentifier_[student->studentIdentifier()] = invitee;
  // From here on the answer time-out no longer applies, and the connection gives up its place
  // among the waiting devices.
  stopWaitingForAnswer(*manager);
  // Without automatic enrolment the student stays an invitee until a commit approves it and its
  // device proves to be online.
  if (autoEnrollStudents_) toEnrol_.emplace_back(student->studentIdentifier(), invitee);
  inviteesChanged_ = true;
  scheduleBurst();
  return true;
}

// --- Enrolling ---------------------------------------------------------------------------

void MXKBroadcastCourseInvitationOperation::addInvitedStudentsToCourse(const std::vector<Enrolment>& invitees,
                                                                       AdditionCompletion completion) {
  // Enrols a batch in two steps, certificates into the keychain and then students into the
  // catalog, and hands the completion the identifiers that were added. A student missing from that
  // set was not enrolled.
  PF_ASSERT_MAIN_THREAD();
  auto hub = hub_.lock();
  auto catalog = hub ? hub->catalogController() : nullptr;
  auto course = catalog && invitation_ && invitation_->courseIdentifier()
                    ? catalog->courseWithIdentifier(*invitation_->courseIdentifier())
                    : nullptr;
  if (!course) {
    mxk_lessonaryGeneral().error("%{public}@: The invitation's course is gone: nobody is enrolled", logName());
    // Delivered from the run loop, so the caller does not get its completion in the middle of its
    // own call.
    PFRunLoop::main().performBlock([completion] { completion({}); });
    return;
  }
  auto keychain = mxk_invitationHandlerKeychain();
  // Shared between the change block, which fills the sets, and the completion, which reads them
  // and may run after this method has returned.
  auto added = std::make_shared<std::set<std::string>>();
  auto persistentIDs = std::make_shared<std::vector<PFData>>();
  const auto courseIdentifier = course->courseIdentifier();
  const auto logName = this->logName();
  // The certificates of the batch are kept together: one wait for the disk
  // for a burst of enrolments.
  std::vector<Enrolment> certified;
  std::vector<LSKCertificateRef> certificates;
  for (const auto& enrolment : invitees) {
    if (!enrolment.second->publicCertificate() || !keychain) {
      mxk_lessonaryGeneral().error("%{public}@: Failed to add public key of peer to keychain: %{public}@", logName,
                                   "no certificate");
      continue;
    }
    // The two lists grow together, so index i means the same student in both, and later in the
    // persistent identifiers the keychain returns.
    certified.push_back(enrolment);
    certificates.push_back(enrolment.second->publicCertificate());
  }
  PFErrorRef keychainError;
  // No value means either nothing to store or a failed store. In both cases certified ends up
  // empty, so the loop below never reads this result and the completion reports nobody.
  auto kept = certificates.empty() ? std::optional<std::vector<PFData>>()
                                   : keychain->addCertificatesToAccessGroup(certificates, MXKStudentCertificateAccessGroup,
                                                                             &keychainError);
  if (!kept) {
    if (!certificates.empty())
      mxk_lessonaryGeneral().error("%{public}@: Failed to add public key of peer to keychain: %{public}@", logName,
                                   PFVerboseDescription(keychainError));
    certified.clear();
  }
  catalog->performChanges(
      [&] {
        // Starts from the course's present list, with a missing list taken as empty, so students
        // already enrolled stay. The block captures by reference and so must run before this
        // method returns.
        std::vector<std::string> students = course->studentIdentifiers().value_or(std::vector<std::string>{});
        for (std::size_t index = 0; index < certified.size(); ++index) {
          const auto& [identifier, invitee] = certified[index];
          const PFData& persistentID = (*kept)[index];
          persistentIDs->push_back(persistentID);
          // The device describes its student; a student the catalog has
          // (of another class, the teacher, a directory record) stays as
          // it is.
          if (!catalog->studentWithIdentifier(identifier)) {
            // A copy is made modifiable and stored, which leaves the invitee's own record as the
            // device sent it.
            auto student = invitee->student()->copy();
            student->setModifiable(true);
            catalog->upsertStudent(student);
          }
          // Added to this student's anchors: a certificate another device
          // of the student brought stays, and nobody else's changes.
          catalog->addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier(
              persistentID, identifier, courseIdentifier);
          // With students a and b in the course and a batch of b and c, the list becomes a, b, c,
          // while the added set holds b and c: a student who was in the course already is told of
          // success too.
          if (std::find(students.begin(), students.end(), identifier) == students.end()) students.push_back(identifier);
          added->insert(identifier);
        }
        // The change is made on a copy and handed back, so the course object read above is not
        // altered.
        auto changed = course->copy();
        changed->setStudentIdentifiers(std::move(students));
        catalog->upsertCourse(changed);
      },
      [added, persistentIDs, keychain, completion, logName](PFErrorRef error) {
        if (error) {
          mxk_lessonaryGeneral().error("%{public}@: Failed to save the enrolled students: %{public}@", logName,
                                       PFVerboseDescription(error));
          // Nothing refers to the certificates any more.
          for (const auto& persistentID : *persistentIDs) keychain->discardItemWithPersistentID(persistentID);
          completion({});
          return;
        }
        completion(*added);
      });
}

// A burst's devices each pass the same steps: each step is one line per
// burst at info ("(N times)"), each device's own at debug.
void MXKBroadcastCourseInvitationOperation::noteInBurst(const char* step) {
  // Made on the first call, never deleted and shared by every instance, which is why the name of
  // the operation is part of each line.
  static auto* batch = new PFLogBatch(mxk_lessonaryGeneral(), PFLogLevel::Info);
  if (batch->isEnabled()) batch->note(logName() + step);
}

void MXKBroadcastCourseInvitationOperation::scheduleBurst() {
  // However many answers arrive before the queued block runs, it runs once: thirty accepted
  // answers in that time give one call of finishBurst.
  if (burstScheduled_) return;
  burstScheduled_ = true;
  // After the blocks already queued: the devices of a burst that answer in
  // the meantime join this batch.
  std::weak_ptr<MXKBroadcastCourseInvitationOperation> weak = weakAs<MXKBroadcastCourseInvitationOperation>();
  PFRunLoop::main().performBlock([weak] {
    if (auto self = weak.lock()) self->finishBurst();
  });
}

void MXKBroadcastCourseInvitationOperation::finishBurst() {
  PF_ASSERT_MAIN_THREAD();
  // Cleared before any work, so that whatever is added while this burst is handled schedules a
  // burst of its own.
  burstScheduled_ = false;
  auto pictures = std::move(picturesToStore_);
  // A moved-from vector is valid but its content is unspecified; clearing it makes sure the next
  // burst starts empty.
  picturesToStore_.clear();
  // The order matters: pictures first, as this may clear image identifiers, then enrolment, which
  // copies the students, and last the notice to the app.
  storeInviteePictures(pictures);
  if (!toEnrol_.empty()) enrolPending();
  // Reads and resets the flag in one step, so a change that endOperationIfNeeded has already
  // reported is not posted again.
  if (std::exchange(inviteesChanged_, false)) postInvitedStudentsDidChangeNotification();
}

void MXKBroadcastCourseInvitationOperation::enrolPending() {
  // Taken out of the member before enrolling starts, so no student is enrolled twice and later
  // ones collect for the next burst.
  auto batch = std::move(toEnrol_);
  toEnrol_.clear();
  std::weak_ptr<MXKBroadcastCourseInvitationOperation> weak = weakAs<MXKBroadcastCourseInvitationOperation>();
  const std::string name = logName();
  // The completion holds its own copy of the batch and of the name, because the operation may be
  // gone by the time the catalog is saved.
  addInvitedStudentsToCourse(batch, [weak, batch, name](const std::set<std::string>& added) {
    auto self = weak.lock();
    if (!added.empty())
      mxk_lessonaryGeneral().info("%{public}@: Successfully added %{public}@ students", name,
                                  std::to_string(added.size()));
    // Goes through the whole batch and not just the added students, so each device gets an answer,
    // success or failure.
    for (const auto& [identifier, invitee] : batch) {
      const bool enrolled = added.count(identifier) > 0;
      if (enrolled)
        PF_LOG_DEBUG(mxk_lessonaryGeneral(), "%{public}@: Successfully added student: %{private}@", name, identifier);
      if (self) {
        self->tellInviteeOfEnrolment(invitee, enrolled);
      } else if (enrolled) {
        // The enrolment stands even when the operation is gone, so the device is told directly
        // through its own connection.
        invitee->connectionManager()->sendEnrollmentCompleteNotification();
      } else {
        invitee->connectionManager()->sendEnrollmentFailedNotification();
      }
    }
  });
}

void MXKBroadcastCourseInvitationOperation::tellInviteeOfEnrolment(const MXKInviteeRef& invitee, bool enrolled) {
  const auto& manager = invitee->connectionManager();
  if (enrolled) {
    // The connection stays open here; it is closed when the manager reports the enrolment through
    // invitationConnectionManagerDidSuccessfullyEnroll.
    manager->sendEnrollmentCompleteNotification();
    return;
  }
  mxk_lessonaryGeneral().error("%{public}@: Student could not be enrolled: %{private}@", logName(),
                               invitee->student()->studentIdentifier());
  manager->sendEnrollmentFailedNotification();
}

// --- Commit --------------------------------------------------------------------------

void MXKBroadcastCourseInvitationOperation::processNotificationWithName(const std::string& name,
                                                                        const PFValue::Dictionary& userInfo) {
  PF_ASSERT_MAIN_THREAD();
  if (name != MXKBroadcastCourseInvitationCommitChangesNotificationName) return;
  if (!isExecuting() || isInviteSessionDone_) {
    mxk_lessonaryGeneral().error("%{public}@: Ignoring a commit after the session ended", logName());
    return;
  }
  auto found = userInfo.find(MXKBroadcastCourseInvitationApprovedStudentIdentifiersUserInfoKey);
  const PFValue::Array* array = found == userInfo.end() ? nullptr : found->second.arrayValue();
  // A missing list is ignored, but an empty one is a valid commit: it drops every invitee and
  // finishes the session.
  if (!array) {
    mxk_lessonaryGeneral().error("%{public}@: Ignoring a commit without a list of approved students", logName());
    return;
  }
  std::vector<std::string> approved;
  // Elements that are not strings are skipped.
  for (const auto& element : *array)
    if (const std::string* identifier = element.stringValue()) approved.push_back(*identifier);
  mxk_lessonaryGeneral().info("%{public}@: COMMIT CHANGES", logName());
  mxk_lessonaryGeneral().info("%{public}@: ==== APPROVED STUDENTS ====", logName());
  for (const auto& identifier : approved) mxk_lessonaryGeneral().info("%{public}@: %{private}@", logName(), identifier);
  mxk_lessonaryGeneral().info("%{public}@: ==== INVITEES ====", logName());
  for (const auto& [identifier, invitee] : inviteesByStudentIdentifier_)
    mxk_lessonaryGeneral().info("%{public}@: %{private}@", logName(), invitee->description());

  // Who is not approved leaves first: a session that finishes at once then
  // finds only the approved invitees.
  const std::set<std::string> approvedSet(approved.begin(), approved.end());
  // This removes only the invitee entries. The connections stay in invitationConnectionManagers_
  // and are closed when the session ends.
  std::erase_if(inviteesByStudentIdentifier_,
                [&](const auto& entry) { return approvedSet.count(entry.first) == 0; });
  verifyOnlineStatusForStudentIdentifiers(approved);
}

void MXKBroadcastCourseInvitationOperation::verifyOnlineStatusForStudentIdentifiers(
    const std::vector<std::string>& identifiers) {
  if (identifiers.empty()) {
    finishInvitationOperation();
    return;
  }
  // Filled with all identifiers before the first check goes out, so an answer always finds its
  // student listed. With a, b and c approved and no invitee for c, the set shrinks to a and b; an
  // answer from a leaves b, which then has until the time-out.
  unverifiedStudentIdentifiers_ = std::set<std::string>(identifiers.begin(), identifiers.end());
  for (const auto& identifier : identifiers) {
    auto found = inviteesByStudentIdentifier_.find(identifier);
    if (found != inviteesByStudentIdentifier_.end()) {
      found->second->connectionManager()->sendOnlineStatusCheck();
    } else {
      mxk_lessonaryGeneral().error("%{public}@: No invitee for approved student identifier: %{private}@", logName(),
                                   identifier);
      unverifiedStudentIdentifiers_->erase(identifier);
    }
  }
  // A later commit replaces the deadline of an earlier one.
  if (finishTimer_) finishTimer_->cancel();
  finishTimer_ = nullptr;
  if (unverifiedStudentIdentifiers_->empty()) {
    finishInvitationOperation();
    return;
  }
  std::weak_ptr<MXKBroadcastCourseInvitationOperation> weak = weakAs<MXKBroadcastCourseInvitationOperation>();
  // When the time is up the session finishes without the students still unverified; they are not
  // queued for enrolment.
  finishTimer_ = PFRunLoop::main().scheduleTimer(kOnlineVerificationTimeOut, [weak] {
    if (auto self = weak.lock()) self->finishInvitationOperation();
  });
}

void MXKBroadcastCourseInvitationOperation::invitationConnectionManagerDidVerifyDeviceIsOnline(
    const MXKInvitationConnectionManagerRef& manager) {
  PF_ASSERT_MAIN_THREAD();
  // Only connections of invitees are asked; the answer counts for the
  // student the connection answered for.
  auto known = studentIdentifierOfConnection(manager);
  if (!known) {
    mxk_lessonaryGeneral().error("%{public}@: Invitation connection manager has no student identifier", logName());
    return;
  }
  const std::string identifier = *known;
  // Ignores an answer nobody asked for and a repeated one, so a student is queued once per commit.
  if (!unverifiedStudentIdentifiers_ || unverifiedStudentIdentifiers_->count(identifier) == 0) return;
  unverifiedStudentIdentifiers_->erase(identifier);
  auto found = inviteesByStudentIdentifier_.find(identifier);
  if (found != inviteesByStudentIdentifier_.end()) {
    auto invitee = found->second;
    // Kept out of the session's closing: it is told of its enrolment first.
    std::erase(invitationConnectionManagers_, invitee->connectionManager());
    // The invitee stays in inviteesByStudentIdentifier_ although its connection has left the list
    // above. That entry is what makes endOperationIfNeeded wait until this device has been told
    // and has closed.
    toEnrol_.emplace_back(identifier, invitee);
    scheduleBurst();
  } else {
    mxk_lessonaryGeneral().error("%{public}@: No invitee for approved, online student with identifier: %{private}@",
                                 logName(), identifier);
  }
  // The burst queued above may not have run yet. Finishing now is fine, since the pending list is
  // not touched by the end of the session.
  if (unverifiedStudentIdentifiers_->empty()) finishInvitationOperation();
}

std::optional<std::string> MXKBroadcastCourseInvitationOperation::studentIdentifierOfConnection(
    const MXKInvitationConnectionManagerRef& manager) const {
  // Compares the managers by identity, so a connection whose answer was replaced by a later one
  // for the same student finds nothing.
  for (const auto& [identifier, invitee] : inviteesByStudentIdentifier_)
    if (invitee->connectionManager() == manager) return identifier;
  return std::nullopt;
}

// --- Ending ----------------------------------------------------------------------------

void MXKBroadcastCourseInvitationOperation::finishInvitationOperation() {
  PF_ASSERT_MAIN_THREAD();
  // The deadline is met or no longer needed; left running, it would call this method a second
  // time.
  if (finishTimer_) finishTimer_->cancel();
  finishTimer_ = nullptr;
  mxk_lessonaryGeneral().info("%{public}@: STOPPING INVITATION SESSION", logName());
  auto hub = hub_.lock();
  if (!holdsSession_ || !hub) {
    // The hub ended the session already (or is gone): end as it would.
    if (!isInviteSessionDone_) invitationSessionDidEnd();
    return;
  }
  PFErrorRef error;
  // A successful stop does not end the operation here; that follows from invitationSessionDidEnd.
  // A failed stop would bring no such call, so it ends the operation with the error.
  if (!hub->stopInvitationSessionWithError(&error)) endOperationWithError(error);
}

void MXKBroadcastCourseInvitationOperation::invitationSessionDidEnd() {
  PF_ASSERT_MAIN_THREAD();
  // Both flags are set before any connection is closed, because each closing can come back into
  // endOperationIfNeeded, which reads them.
  holdsSession_ = false;
  isInviteSessionDone_ = true;
  for (auto& waiting : waitingForAnswer_) waiting.timer->cancel();
  waitingForAnswer_.clear();
  // A copy, since invalidating a manager leads to its removal from the member list during the
  // loop.
  const auto snapshot = invitationConnectionManagers_;
  for (const auto& manager : snapshot) manager->invalidate();
  // Covers the session with no connection left to close, where no invalidation would trigger the
  // check.
  endOperationIfNeeded();
}

void MXKBroadcastCourseInvitationOperation::invitationConnectionManagerDidSuccessfullyEnroll(
    const MXKInvitationConnectionManagerRef& manager) {
  noteInBurst(": Invitation sessions did successfully enroll");
  PF_LOG_DEBUG(mxk_lessonaryGeneral(), "%{public}@: Invitation session did successfully enroll: %{private}@", logName(),
               manager->description());
  // Closing leads to invitationConnectionManagerDidInvalidate, which removes the invitee and may
  // end the operation.
  manager->invalidate();
}

void MXKBroadcastCourseInvitationOperation::invitationConnectionManagerDidInterruptWithError(
    const MXKInvitationConnectionManagerRef& manager, const PFErrorRef& error) {
  mxk_lessonaryGeneral().error("%{public}@: Invitation session interrupted with error: %{public}@", logName(),
                               PFVerboseDescription(error));
  manager->invalidate();
}

void MXKBroadcastCourseInvitationOperation::invitationConnectionManagerDidInvalidate(
    const MXKInvitationConnectionManagerRef& manager) {
  PF_ASSERT_MAIN_THREAD();
  noteInBurst(": Invitation managers did invalidate");
  PF_LOG_DEBUG(mxk_lessonaryGeneral(), "%{public}@: Invitation manager did invalidate %{private}@", logName(),
               manager->description());
  // The single exit of a connection, whatever closed it: it leaves the connection list, the
  // waiting list and the wrong PIN counts, and then its invitee entry. The delegate is dropped
  // first, so that the manager reports nothing further here.
  manager->setDelegate({});
  std::erase(invitationConnectionManagers_, manager);
  stopWaitingForAnswer(*manager);
  wrongPINsByConnection_.erase(manager.get());
  // Only its own answer leaves: another device may have answered for the
  // same student since.
  if (auto identifier = studentIdentifierOfConnection(manager)) {
    inviteesByStudentIdentifier_.erase(*identifier);
    // The enrolled devices of a burst leave together: the app hears the
    // list once for the turn of the loop, not once per device (each time
    // the whole list).
    inviteesChanged_ = true;
    scheduleBurst();
  }
  endOperationIfNeeded();
}

void MXKBroadcastCourseInvitationOperation::endOperationIfNeeded() {
  PF_ASSERT_MAIN_THREAD();
  // Three conditions have to hold: no invitee left, still executing and the session over.
  // Connections without an invitee do not block this branch; they are closed in it.
  if (inviteesByStudentIdentifier_.empty() && isExecuting() && isInviteSessionDone_) {
    // The app hears of the last change before the session ends.
    if (std::exchange(inviteesChanged_, false)) postInvitedStudentsDidChangeNotification();
    if (!invitationConnectionManagers_.empty()) {
      mxk_lessonaryGeneral().info("%{public}@: Invalidating connected managers: %{public}@", logName(),
                                  std::to_string(invitationConnectionManagers_.size()));
      logConnectedManagers();
      const auto snapshot = invitationConnectionManagers_;
      // Each invalidation can re-enter this method through
      // invitationConnectionManagerDidInvalidate, and the call that finds the list empty takes one
      // of the two ending branches below.
      for (const auto& manager : snapshot) manager->invalidate();
    } else if (isCanceled()) {
      mxk_lessonaryGeneral().info("%{public}@: Operation canceled", logName());
      // Cancellation is looked at only here, so a cancelled operation also closes its connections
      // before it reports the error.
      endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
    } else {
      mxk_lessonaryGeneral().info("%{public}@: Completing successfully", logName());
      endOperationWithResultObject(nullptr);
    }
  } else {
    // Every invitation connection that ends comes here: a line per
    // connection (and none listing the others) keeps a burst's log linear.
    PF_LOG_DEBUG(mxk_lessonaryGeneral(), "%{public}@: NOT ENDING OPERATION: %{public}@", logName(),
                 std::to_string(invitationConnectionManagers_.size()) + " connections, " +
                     std::to_string(inviteesByStudentIdentifier_.size()) + " invitees, executing " +
                     (isExecuting() ? "1" : "0") + ", invite done " + (isInviteSessionDone_ ? "1" : "0"));
  }
  // Each call restarts the wait, so the forced finish comes kForcedFinishTimeOut after the last
  // connection ended and not after the session did. An operation that has ended sets no new timer.
  if (forceFinishTimer_) forceFinishTimer_->cancel();
  forceFinishTimer_ = nullptr;
  if (isExecuting() && isInviteSessionDone_) {
    std::weak_ptr<MXKBroadcastCourseInvitationOperation> weak = weakAs<MXKBroadcastCourseInvitationOperation>();
    forceFinishTimer_ = PFRunLoop::main().scheduleTimer(kForcedFinishTimeOut, [weak] {
      if (auto self = weak.lock()) self->forceOperationToFinish();
    });
  }
}

void MXKBroadcastCourseInvitationOperation::forceOperationToFinish() {
  PF_ASSERT_MAIN_THREAD();
  if (!isExecuting()) return;
  mxk_lessonaryGeneral().error(
      "%{public}@: !!! Operation failed to exit successfully -- ending operation even though there are connected "
      "devices !!!",
      logName());
  // Gathers both sources, because the connection of an invitee verified as online is no longer in
  // invitationConnectionManagers_. The copy also keeps the managers alive while the callbacks
  // change the originals.
  std::vector<MXKInvitationConnectionManagerRef> managers = invitationConnectionManagers_;
  for (const auto& [identifier, invitee] : inviteesByStudentIdentifier_) managers.push_back(invitee->connectionManager());
  logConnectedManagers();
  // Ended before the connections are closed, so that their callbacks find it no longer executing
  // and do not end it a second time.
  endOperationWithError(MXKError(MXKErrorCodeInvitationSessionTimedOut));
  for (const auto& manager : managers) manager->invalidate();
}

void MXKBroadcastCourseInvitationOperation::didCancel() {
  // Only queues the work for the main run loop, where the session's state may be touched; an
  // operation gone by then is left alone.
  std::weak_ptr<MXKBroadcastCourseInvitationOperation> weak = weakAs<MXKBroadcastCourseInvitationOperation>();
  PFRunLoop::main().performBlock([weak] {
    if (auto self = weak.lock()) self->cancelIfNeeded();
  });
}

void MXKBroadcastCourseInvitationOperation::cancelIfNeeded() {
  PF_ASSERT_MAIN_THREAD();
  // The operation may have ended between the cancellation and this block.
  if (!isExecuting()) return;
  // Set before the hub is asked to stop, so that devices, answers and commits arriving in the
  // meantime are turned away.
  isInviteSessionDone_ = true;
  mxk_lessonaryGeneral().info("%{public}@: canceled -- stopping invitation session", logName());
  auto hub = hub_.lock();
  if (!holdsSession_ || !hub) {
    invitationSessionDidEnd();
    return;
  }
  PFErrorRef error;
  if (!hub->stopInvitationSessionWithError(&error)) endOperationWithError(error);
}

// --- Reports --------------------------------------------------------------------------

MXKInvitationSessionStateRef MXKBroadcastCourseInvitationOperation::currentState() {
  auto state = std::make_shared<MXKInvitationSessionState>();
  std::vector<std::string> identifiers;
  // Lists the students whose answers stand at this moment. One leaves the list when its connection
  // closes or a commit does not approve it.
  for (const auto& [identifier, invitee] : inviteesByStudentIdentifier_) identifiers.push_back(identifier);
  state->setStudentIdentifiers(std::move(identifiers));
  state->setSessionComplete(isInviteSessionDone_);
  state->setRefusedAnswerCount(refusedAnswerCount_);
  return state;
}

std::shared_ptr<MXKStudent> MXKBroadcastCourseInvitationOperation::inviteeStudentWithIdentifier(
    const std::string& studentIdentifier) const {
  auto found = inviteesByStudentIdentifier_.find(studentIdentifier);
  // Returns a copy, so a caller cannot change the record that will be enrolled. An unknown
  // identifier and an invitee without a student both give nothing.
  return found == inviteesByStudentIdentifier_.end() || !found->second->student() ? nullptr
                                                                                 : found->second->student()->copy();
}

void MXKBroadcastCourseInvitationOperation::postInvitedStudentsDidChangeNotification() {
  // Sends the complete list each time and not the difference, so a receiver can replace what it
  // has.
  PFValue::Array identifiers;
  for (const auto& [identifier, invitee] : inviteesByStudentIdentifier_) identifiers.emplace_back(identifier);
  postNotificationWithName(MXKBroadcastCourseInvitationInvitedStudentsDidChangeNotificationName,
                           {{MXKBroadcastCourseInvitationStudentIdentifiersUserInfoKey, PFValue(std::move(identifiers))}});
}

void MXKBroadcastCourseInvitationOperation::logConnectedManagers() {
  mxk_lessonaryGeneral().info("%{public}@: ==== Connection Managers ==== %{public}@", logName(),
                              std::to_string(invitationConnectionManagers_.size()));
  // Leaves before the loop, so the descriptions are not built when nobody will read them.
  if (!PFLogger::isEnabled(PFLogLevel::Debug)) return;
  for (const auto& manager : invitationConnectionManagers_)
    mxk_lessonaryGeneral().debug("%{public}@: %{private}@", logName(), manager->description());
}
