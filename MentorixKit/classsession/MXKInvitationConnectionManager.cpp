/*
 * Carries one device through an invitation. `make` wraps a task client, completes its user info,
 * connects it if needed and queues the invite operation. The device's answer arrives as a
 * notification on that operation and becomes a response for the delegate; the outcome goes back as
 * notifications on the same operation. When the operation finishes, the delegate hears of an
 * enrolment only if there was no error and the completion notification had gone out before. The
 * delegate is held weakly, and its calls are skipped once it is gone.
 */
#include "MentorixKit/classsession/MXKInvitationConnectionManager.h"

#include "MentorixKit/classsession/MXKTaskClientAdditions.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/lessonarykit/keychain/LSKConcreteTrust.h"
#include "platform/lessonarykit/values/LSKDeviceNotifications.h"
#include "platform/lessonarykit/configuration/LSKEDUPayloadKeys.h"
#include "platform/lessonarykit/requests/LSKEmptyRequest.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKInviteToCourseRequest.h"

namespace {

// What is logged of a dictionary from a device: its keys, never its values
// (student data, pictures).
std::string keysOf(const PFValue::Dictionary& dictionary) {
  // Entries "a" and "b" give "{a, b}"; an empty dictionary gives "{}".
  std::string keys;
  for (const auto& [key, value] : dictionary) {
    if (!keys.empty()) keys += ", ";
    keys += key;
  }
  return "{" + keys + "}";
}

// The answer points into `dictionary` and is good only while that lives unchanged; null when the
// key is missing.
const PFValue* entry(const PFValue::Dictionary& dictionary, const char* key) {
  auto it = dictionary.find(key);
  return it == dictionary.end() ? nullptr : &it->second;
}
}  // namespace

// Only stores its arguments. Weak pointers to the manager need a shared owner, which exists after
// construction, so the client is taken and the invitation sent in `make`.
MXKInvitationConnectionManager::MXKInvitationConnectionManager(
    std::shared_ptr<LSKCourseInvitation> invitation, std::weak_ptr<MXKInvitationConnectionManagerDelegate> delegate)
    : delegate_(std::move(delegate)), invitation_(std::move(invitation)) {}

std::shared_ptr<MXKInvitationConnectionManager> MXKInvitationConnectionManager::managerWithTransport(
    const KXTTransportRef& transport, std::shared_ptr<LSKCourseInvitation> invitation,
    std::weak_ptr<MXKInvitationConnectionManagerDelegate> delegate) {
  PF_PARAMETER_ASSERT(transport != nullptr);
  // The transport is passed beside the connect step because the new client has none yet when
  // `make` derives the capabilities from it.
  return make([] { return std::make_shared<KXTTaskClient>(); }, transport,
              [transport](KXTTaskClient& client) { client.connectWithTransport(transport); }, std::move(invitation),
              std::move(delegate));
}

std::shared_ptr<MXKInvitationConnectionManager> MXKInvitationConnectionManager::managerTakingOverTaskClient(
    const std::shared_ptr<KXTTaskClient>& failingClient, std::shared_ptr<LSKCourseInvitation> invitation,
    std::weak_ptr<MXKInvitationConnectionManagerDelegate> delegate) {
  PF_PARAMETER_ASSERT(failingClient != nullptr);
  return make([] { return std::make_shared<KXTTaskClient>(); }, failingClient->transport(),
              [failingClient](KXTTaskClient& client) { client.connectWithTransportFromTaskClient(failingClient); },
              std::move(invitation), std::move(delegate));
}

std::shared_ptr<MXKInvitationConnectionManager> MXKInvitationConnectionManager::managerWithTaskClient(
    std::shared_ptr<KXTTaskClient> client, std::shared_ptr<LSKCourseInvitation> invitation,
    std::weak_ptr<MXKInvitationConnectionManagerDelegate> delegate) {
  PF_PARAMETER_ASSERT(client != nullptr);
  return managerWithClientProvider([client] { return client; }, std::move(invitation), std::move(delegate));
}

// With neither transport nor connect step, `make` reads the capabilities from the client's own
// transport and leaves its connection alone.
std::shared_ptr<MXKInvitationConnectionManager> MXKInvitationConnectionManager::managerWithClientProvider(
    const ClientProvider& provider, std::shared_ptr<LSKCourseInvitation> invitation,
    std::weak_ptr<MXKInvitationConnectionManagerDelegate> delegate) {
  return make(provider, nullptr, nullptr, std::move(invitation), std::move(delegate));
}

std::shared_ptr<MXKInvitationConnectionManager> MXKInvitationConnectionManager::make(
    const ClientProvider& provider, const KXTTransportRef& transport, const std::function<void(KXTTaskClient&)>& connect,
    std::shared_ptr<LSKCourseInvitation> invitation, std::weak_ptr<MXKInvitationConnectionManagerDelegate> delegate) {
  PF_ASSERT_MAIN_THREAD();
  auto manager = std::make_shared<MXKInvitationConnectionManager>(std::move(invitation), std::move(delegate));
  manager->client_ = provider();
  PF_PARAMETER_ASSERT(manager->client_ != nullptr);
  // Set before the client connects, so that no callback of the new connection is missed.
  manager->client_->setDelegate(manager->weakAs<MXKInvitationConnectionManager>());
  mxk_appendInvitingIndicator(*manager->client_);
  mxk_appendUserInfoWithPlatformAndAppVersion(*manager->client_);
  mxk_appendUserInfoWithCapabilitiesBasedOnTransport(*manager->client_,
                                                     transport ? transport : manager->client_->transport());
  // The hello carries the user info: it goes out only now that it is whole.
  if (connect) connect(*manager->client_);
  manager->inviteClientToCourse();
  return manager;
}

// The notification delegate and the finish handler are both in place before the operation is
// queued, since it may run on the background queue at once.
void MXKInvitationConnectionManager::inviteClientToCourse() {
  auto request = std::make_shared<LSKInviteToCourseRequest>();
  request->setHandlesNotifications(true);
  request->setInvitation(invitation_);
  inviteOperation_ = client_->prepareTaskOperationForRequest(request);
  inviteOperation_->setNotificationDelegate(weakAs<MXKInvitationConnectionManager>());
  // The manager owns the operation; a handler that held the manager strongly would keep both alive
  // in a cycle.
  std::weak_ptr<MXKInvitationConnectionManager> weak = weakAs<MXKInvitationConnectionManager>();
  inviteOperation_->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weak](const std::shared_ptr<KXTOperation>& finished) {
        if (auto self = weak.lock()) self->inviteOperationDidFinish(finished);
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(inviteOperation_);
}

void MXKInvitationConnectionManager::sendEnrollmentCompleteNotification() {
  // Set before posting and even without an operation: `inviteOperationDidFinish` reads the flag to
  // tell an enrolment from an invitation that merely ended.
  sentEnrollmentCompleteNotification_ = true;
  if (inviteOperation_) inviteOperation_->postNotificationWithName(LSKInviteToCourseDidSucceedNotificationName);
}

void MXKInvitationConnectionManager::sendInvalidPinNotification() { postFailure(LSKInviteToCourseFailureReasonInvalidPin); }

void MXKInvitationConnectionManager::sendEnrollmentFailedNotification() {
  postFailure(LSKInviteToCourseFailureReasonInvalidConfiguration);
}

// Posts only. The operation keeps running and `response_` stays, so a failure sent here does not
// by itself end the connection.
void MXKInvitationConnectionManager::postFailure(const char* reason) {
  if (!inviteOperation_) return;
  inviteOperation_->postNotificationWithName(LSKInviteToCourseDidFailNotificationName,
                                             {{LSKInviteToCourseReasonUserInfoKey, PFValue(reason)}});
}

// Each call makes an operation of its own, which no member keeps, so a check never disturbs the
// invite operation.
void MXKInvitationConnectionManager::sendOnlineStatusCheck() {
  auto operation = client_->prepareTaskOperationForRequest(std::make_shared<LSKEmptyRequest>());
  std::weak_ptr<MXKInvitationConnectionManager> weak = weakAs<MXKInvitationConnectionManager>();
  operation->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weak](const std::shared_ptr<KXTOperation>& finished) {
        if (auto self = weak.lock()) self->emptyOperationDidFinish(finished);
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

void MXKInvitationConnectionManager::invalidate() { client_->invalidate(); }

std::string MXKInvitationConnectionManager::description() const {
  return PFFormat("<%@: %p> (student: %@, client: %@)", className(), static_cast<const void*>(this),
                  response_ ? response_->student : nullptr, client_);
}

// --- Task client ---

void MXKInvitationConnectionManager::clientDidReceiveNotificationWithNameUserInfo(
    const std::shared_ptr<KXTTaskClient>&, const std::string& name, const PFValue::Dictionary& userInfo) {
  mxk_lessonaryGeneral().info("Received client notification %{public}@ %{private}@", name, keysOf(userInfo));
}

void MXKInvitationConnectionManager::clientDidInterruptWithError(const std::shared_ptr<KXTTaskClient>& client,
                                                                 const PFErrorRef& error) {
  // A callback from a client other than the manager's own is dropped.
  if (client != client_) return;
  // Holds the manager through the delegate call, in which the last outside reference to it may go.
  auto self = this->self();
  if (auto delegate = delegate_.lock()) delegate->invitationConnectionManagerDidInterruptWithError(self, error);
}

void MXKInvitationConnectionManager::clientDidInvalidate(const std::shared_ptr<KXTTaskClient>& client) {
  if (client != client_) return;
  auto self = this->self();
  if (auto delegate = delegate_.lock()) delegate->invitationConnectionManagerDidInvalidate(self);
}

// --- The invitation ---

void MXKInvitationConnectionManager::taskOperationDidPostNotificationWithNameUserInfo(
    const std::shared_ptr<KXTRemoteTaskOperation>& operation, const std::string& name,
    const PFValue::Dictionary& userInfo) {
  PF_ASSERT_MAIN_THREAD();
  if (operation != inviteOperation_ || name != LSKInviteToCourseDidAcceptNotificationName) return;
  auto response = std::make_shared<MXKCourseInvitationResponse>();
  const PFValue* pin = entry(userInfo, LSKInviteToCoursePinUserInfoKey);
  if (pin && pin->stringValue()) response->pin = *pin->stringValue();
  // A missing pin, one that is not a string and an empty one all end here, and the device is told
  // before its student information is even read.
  if (response->pin.empty()) {
    mxk_lessonaryGeneral().error("No pin in invitation response: %{private}@", keysOf(userInfo));
    postFailure(LSKInviteToCourseFailureReasonInvalidPin);
    return;
  }
  const PFValue* information = entry(userInfo, LSKInviteToCourseStudentInformationUserInfoKey);
  PFErrorRef error;
  // Without information the student is none and `error` stays unset, so the log below falls back
  // to its fixed text.
  auto student = information ? MXKStudent::initWithDictionary(*information, &error) : nullptr;
  if (!student) {
    mxk_lessonaryGeneral().error("Invalid student information: %{public}@", PFVerboseDescription(error, "no student information"));
    postFailure(LSKInviteToCourseFailureReasonInvalidConfiguration);
    return;
  }
  response->student = student;
  // `information` cannot be null here, since a student was made from it. The picture is optional:
  // without one the response goes on with no image data.
  if (const auto* info = information->dictionaryValue()) {
    if (const PFValue* image = entry(*info, kLSKAdHocConfigurationStudentImageDataKey); image && image->dataValue()) {
      response->imageData = *image->dataValue();
    }
  }
  // Only a remote transport offers a peer trust to take the leaf certificate from; over another
  // kind the response carries no certificate.
  if (auto remote = std::dynamic_pointer_cast<KXTRemoteTransport>(client_->transport())) {
    response->publicCertificate = LSKConcreteTrust(remote->peerTrust()).leafCertificate();
  }
  // Stored before the delegate is asked, so that it can already read `response()` on the manager.
  // A refusal, or a delegate that is gone, clears it again, and `studentIdentifier_` is set only
  // on acceptance.
  response_ = response;
  auto self = this->self();
  auto delegate = delegate_.lock();
  if (delegate && delegate->invitationConnectionManagerValidateInvitationResponse(self, response)) {
    studentIdentifier_ = student->studentIdentifier();
  } else {
    response_ = nullptr;
  }
}

// An operation error wins even when the completion notification was sent. An end with no error and
// no such notification is reported as LSKErrorUnknown, so the delegate gets an interruption and
// not an enrolment.
void MXKInvitationConnectionManager::inviteOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  auto self = this->self();
  auto delegate = delegate_.lock();
  if (!operation->error() && sentEnrollmentCompleteNotification_) {
    if (delegate) delegate->invitationConnectionManagerDidSuccessfullyEnroll(self);
    return;
  }
  auto error = operation->error() ? operation->error() : LSKErrorWithCodeAndUserInfo(LSKErrorUnknown);
  mxk_lessonaryGeneral().error("Invite operation did not succeed: %{public}@", error->verboseDescription());
  if (delegate) delegate->invitationConnectionManagerDidInterruptWithError(self, error);
}

// The expected outcome is an error: a refusal shows that the device answered. Any other end, even
// one without an error, is only logged and the delegate hears nothing.
void MXKInvitationConnectionManager::emptyOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  const auto& error = operation->error();
  if (error && error->domain() == KXTErrorDomain && error->code() == KXTErrorRequestRefused) {
    auto self = this->self();
    if (auto delegate = delegate_.lock()) delegate->invitationConnectionManagerDidVerifyDeviceIsOnline(self);
    return;
  }
  mxk_lessonaryGeneral().error("Failed to verify that the student (%{public}@) was online: %{public}@",
                 studentIdentifier_.value_or("(null)"), PFVerboseDescription(error, "(no error)"));
}
