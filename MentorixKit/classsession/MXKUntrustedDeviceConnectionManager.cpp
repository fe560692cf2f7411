/*
 * Runs one untrusted connection from its transport to its end. The factory sets up a client and a
 * lifetime timer and then connects; the connect callback starts a property fetch, whose result is
 * put to the delegate question by question until certificates are fetched or the connection is
 * given up. Failures, refusals, the timeout and normal completion all go through
 * invalidateWithError, which shuts the client down on a later turn of the main run loop. The
 * client's invalidation callback then does the final cleanup. The flags invalidating_ and
 * invalidated_ make the first ending win and the cleanup run once.
 */
#include "MentorixKit/classsession/MXKUntrustedDeviceConnectionManager.h"

#include "MentorixKit/classsession/MXKTaskClientAdditions.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"
#include "platform/lessonarykit/values/LSKDevice.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKFetchDevicePropertiesRequest.h"
#include "platform/lessonarykit/requests/LSKFetchDevicePropertiesResultObject.h"

namespace {
// Raised only by the factory and lowered once for each manager it counted, either on invalidation
// or in the destructor; counted_ records whether that is still due.
std::size_t gLiveManagers = 0;  // main thread
}  // namespace

std::size_t MXKUntrustedDeviceConnectionManager::liveManagerCount() { return gLiveManagers; }

std::shared_ptr<MXKUntrustedDeviceConnectionManager>
MXKUntrustedDeviceConnectionManager::managerWithSessionIdentifierTransportDelegate(
    FWFControlSessionIdentifierRef sessionIdentifier, const KXTTransportRef& transport,
    std::weak_ptr<MXKUntrustedDeviceConnectionManagerDelegate> delegate, std::shared_ptr<LSKTimerPrimitives> timers) {
  PF_ASSERT_MAIN_THREAD();
  PF_ASSERT(sessionIdentifier, "Invalid parameter not satisfying: %@", "sessionIdentifier");
  PF_ASSERT(transport, "Invalid parameter not satisfying: %@", "transport");
  // Checked before anything is created, so a refused connection never touches the count. With 31
  // alive the next one is accepted and makes 32; the one after that is refused.
  if (gLiveManagers >= kMaximumLiveManagers) {
    mxk_lessonaryVSM().error("Refusing untrusted connection from %{public}@: %ld untrusted connections are open already",
                   transport->name(), static_cast<long>(gLiveManagers));
    transport->close();
    return nullptr;
  }
  mxk_lessonaryVSM().info("Got untrusted connection from %{public}@", transport->name());
  auto manager = std::make_shared<MXKUntrustedDeviceConnectionManager>(std::move(sessionIdentifier), std::move(delegate));
  ++gLiveManagers;
  manager->counted_ = true;
  manager->mClient_ = std::make_shared<KXTTaskClient>();
  manager->mClient_->setDelegate(manager->weakAs<MXKUntrustedDeviceConnectionManager>());
  mxk_appendUntrustedIndicator(*manager->mClient_);
  mxk_appendUserInfoWithPlatformAndAppVersion(*manager->mClient_);
  mxk_appendUserInfoWithCapabilitiesBasedOnTransport(*manager->mClient_, transport);
  // A deliberate reference cycle: the client is given only a weak delegate and the timer a weak
  // pointer, so without this the manager could vanish as soon as the caller dropped it.
  // clientDidInvalidate breaks the cycle.
  manager->mStrongSelf_ = manager;
  if (!timers) timers = MXK::P()->timer();
  std::weak_ptr<MXKUntrustedDeviceConnectionManager> weak = manager;
  // Started before connecting, so the time spent on connecting counts towards the 120 seconds.
  manager->lifetimeTimer_ = timers->scheduleTimerWithIdentifierTimeIntervalFireHandler(
      "MXKUntrustedDeviceConnectionManager.lifetime", kMaximumLifetime, [weak] {
        if (auto self = weak.lock()) self->lifetimeDidEnd();
      });
  // Comes last, so that the delegate, the user info and the timer are in place before the client
  // can report anything.
  manager->mClient_->connectWithTransport(transport);
  return manager;
}

MXKUntrustedDeviceConnectionManager::MXKUntrustedDeviceConnectionManager(
    FWFControlSessionIdentifierRef sessionIdentifier, std::weak_ptr<MXKUntrustedDeviceConnectionManagerDelegate> delegate)
    : sessionIdentifier_(std::move(sessionIdentifier)), delegate_(std::move(delegate)) {}

MXKUntrustedDeviceConnectionManager::~MXKUntrustedDeviceConnectionManager() {
  if (lifetimeTimer_) lifetimeTimer_->cancel();
  // Covers a counted manager destroyed without having gone through clientDidInvalidate, which
  // clears counted_.
  if (counted_ && gLiveManagers > 0) --gLiveManagers;
}

std::vector<std::string> MXKUntrustedDeviceConnectionManager::propertyKeysToFetch() {
  return {LSKDeviceUserIdentifierKey, LSKDeviceTrustedExchangeIdentifierKey};
}

void MXKUntrustedDeviceConnectionManager::clientDidConnect(const std::shared_ptr<KXTTaskClient>&) {
  fetchStudentProperties();
}

void MXKUntrustedDeviceConnectionManager::clientDidInterruptWithError(const std::shared_ptr<KXTTaskClient>&,
                                                                      const PFErrorRef& error) {
  invalidateWithError(error);
}

void MXKUntrustedDeviceConnectionManager::fetchStudentProperties() {
  auto request = std::make_shared<LSKFetchDevicePropertiesRequest>(propertyKeysToFetch());
  auto operation = mClient_->prepareTaskOperationForRequest(request);
  std::weak_ptr<MXKUntrustedDeviceConnectionManager> weak = weakAs<MXKUntrustedDeviceConnectionManager>();
  // Registered before the operation is queued, so that its finish cannot be missed. The weak
  // pointer keeps a pending fetch from prolonging the manager's life.
  operation->addTargetSelectorForOperationEvents(
      nullptr,
      [weak](const KXTOperationRef& op) {
        if (auto self = weak.lock()) self->fetchStudentPropertiesOperationDidFinish(op);
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

void MXKUntrustedDeviceConnectionManager::fetchStudentPropertiesOperationDidFinish(const KXTOperationRef& operation) {
  // A result that arrives after the connection began to end, for example after the timeout, is
  // dropped before the delegate is asked anything.
  if (invalidating_) return;
  if (auto error = operation->error()) {
    mxk_lessonaryVSM().error("%{public}@: Failed to fetch student properties: %{public}@", description(),
                   error->verboseDescription());
    return invalidateWithError(error);
  }
  auto result = std::dynamic_pointer_cast<LSKFetchDevicePropertiesResultObject>(operation->resultObject());
  if (!result) return invalidateWithError(LSKErrorWithCodeAndUserInfo(12));
  PFErrorRef error;
  auto user = result->valueForPropertyKey(LSKDeviceUserIdentifierKey, &error);
  const std::string* studentIdentifier = user.stringValue();
  if (error || !studentIdentifier || studentIdentifier->empty()) {
    // A missing or empty identifier may come without an error, so one is made here; the log line
    // below dereferences it.
    if (!error) error = LSKErrorWithCodeAndItemName(12, LSKDeviceUserIdentifierKey);
    mxk_lessonaryVSM().error("%{public}@: Failed to fetch user identifier from device properties: %{public}@", description(),
                   error->verboseDescription());
    return invalidateWithError(error);
  }
  auto delegate = delegate_.lock();
  // A vanished delegate counts as a refusal. An unexpected student ends with code 202, while a
  // course that fetches no certificates ends below without an error, since that is not a failure.
  if (!delegate || !delegate->untrustedDeviceConnectionManagerShouldExpectStudentWithIdentifier(*this, *studentIdentifier))
    return invalidateWithError(LSKErrorWithCodeAndUserInfo(202));
  if (!delegate->untrustedDeviceConnectionManagerCourseShouldFetchCertificates(*this, sessionIdentifier_->groupIdentifier()))
    return invalidate();
  PFErrorRef exchangeError;
  auto exchange = result->valueForPropertyKey(LSKDeviceTrustedExchangeIdentifierKey, &exchangeError);
  if (exchangeError || !exchange.stringValue() || exchange.stringValue()->empty()) {
    mxk_lessonaryVSM().error("%{public}@: Failed to fetch trusted exchange identifier information from device properties: %{public}@",
                   description(), PFVerboseDescription(exchangeError, "(null)"));
    return invalidateWithError(exchangeError);
  }
  trustedExchangeIdentifier_ = *exchange.stringValue();
  std::string student = *studentIdentifier;
  auto vorelID = delegate->untrustedDeviceConnectionManagerVorelIDForStudentIdentifier(*this, student);
  if (!vorelID || vorelID->empty()) {
    mxk_lessonaryVSM().error("%{public}@: Failed to find vorel ID for student with identifier: %@", description(), student);
    return invalidate();
  }
  mxk_lessonaryVSM().info("%{public}@: Fetching certificates from Vorel ID %@, device identifier %{public}@", description(),
                *vorelID, *trustedExchangeIdentifier_);
  std::weak_ptr<MXKUntrustedDeviceConnectionManager> weak = weakAs<MXKUntrustedDeviceConnectionManager>();
  // Copies, because the completion may run after this method has returned. The client goes along
  // to the delegate, and the connection is left open until the completion runs or something else
  // ends it first.
  std::string account = *vorelID;
  std::string device = *trustedExchangeIdentifier_;
  delegate->untrustedDeviceConnectionManagerFetchCertificatesForVorelIDFromDeviceWithIdentifierStudentIdentifierClassSessionIdentifierTaskClientCompletion(
      *this, account, device, student, sessionIdentifier_, mClient_, [weak, account, device] {
        auto self = weak.lock();
        if (!self) return;
        mxk_lessonaryVSM().info("%{public}@: Certificate fetch finished. Killing TCP connection to Vorel ID %@, device identifier %{public}@",
                      self->description(), account, device);
        self->invalidate();
      });
}

void MXKUntrustedDeviceConnectionManager::lifetimeDidEnd() {
  lifetimeTimer_.reset();
  if (invalidating_) return;
  mxk_lessonaryVSM().error("%{public}@: Untrusted connection ran out of time", description());
  invalidateWithError(LSKErrorWithCodeAndUserInfo(kLifetimeErrorCode));
}

void MXKUntrustedDeviceConnectionManager::invalidateWithError(const PFErrorRef& error) {
  // Only the first ending counts. If the timeout has stored error 32 and the certificate
  // completion then calls invalidate(), the call returns here and invalidationError_ still holds
  // 32.
  if (invalidating_) return;
  invalidating_ = true;
  invalidationError_ = error;
  if (lifetimeTimer_) lifetimeTimer_->cancel();
  lifetimeTimer_.reset();
  // Later, so the decision that asks for it has returned first.
  auto self = sharedAs<MXKUntrustedDeviceConnectionManager>();
  // The block holds a strong reference, so the manager is still there when it runs.
  kxt_performBlockOnMainRunLoop([self, error] {
    mxk_lessonaryVSM().info("Invalidating %{public}@", self->description());
    // The client may have become invalidated before this block runs. Cleanup is then started
    // directly instead of waiting for a callback; if that callback has already come, invalidated_
    // makes this call do nothing.
    if (self->mClient_->state() == KXTTaskClient::State::Invalidated) return self->clientDidInvalidate(self->mClient_);
    if (error)
      self->mClient_->invalidateWithError(error);
    else
      self->mClient_->invalidate();
  });
}

void MXKUntrustedDeviceConnectionManager::clientDidInvalidate(const std::shared_ptr<KXTTaskClient>&) {
  if (invalidated_) return;
  invalidated_ = true;
  // The client can also be invalidated without invalidateWithError having been called. Setting
  // this flag as well makes late fetch results and later invalidation requests stop early.
  invalidating_ = true;
  if (lifetimeTimer_) lifetimeTimer_->cancel();
  lifetimeTimer_.reset();
  // The slot is freed before the delegate is told, so a delegate that reads liveManagerCount() or
  // accepts a new connection in its callback already sees the lower count. Clearing counted_ keeps
  // the destructor from subtracting again.
  if (counted_ && gLiveManagers > 0) --gLiveManagers;
  counted_ = false;
  // Moves the self reference into a local instead of just clearing it. This may be the last owner,
  // and the object has to outlive the delegate call below, which receives *this.
  auto keepAlive = std::move(mStrongSelf_);
  if (auto delegate = delegate_.lock()) delegate->untrustedDeviceConnectionManagerDidInvalidate(*this);
}

std::string MXKUntrustedDeviceConnectionManager::description() const {
  // The client is null in a manager built directly with the constructor, since only the factory
  // creates one.
  return PFFormat("<%@:%p> { session: %@, client: %@ }", className(), static_cast<const void*>(this),
                  sessionIdentifier_ ? sessionIdentifier_->stringValue() : std::string("(null)"),
                  mClient_ ? mClient_->description() : std::string("(null)"));
}
