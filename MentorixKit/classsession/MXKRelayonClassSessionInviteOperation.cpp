/*
 * Invites one account to a class session and keeps executing until a device's answer settles it, a
 * time-out fires, the session ends or it is cancelled. main() moves to the main run loop, where
 * the operation observes handshake events, arms a timer and asks the advertiser to send. The first
 * timer runs until a device starts asking its user; a second starts once no device is still
 * asking. Progress is 1 of 2 units when a device begins and 2 on success. operationWillFinish()
 * undoes the timer, the observation and the invitation.
 */
#include "MentorixKit/classsession/MXKRelayonClassSessionInviteOperation.h"

#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"
#include "platform/lessonarykit/LSKError.h"

MXKRelayonClassSessionInviteOperation::MXKRelayonClassSessionInviteOperation(
    std::weak_ptr<MXKRelayonClassSessionInvitationSending> advertiser,
    std::shared_ptr<MXKRelayonHandshakeEventSource> handshakeConnectionManager, std::string invitingVorelID,
    std::string mentorixIdentifier, FWFControlSessionIdentifierRef classSessionIdentifier,
    std::shared_ptr<LSKTimerPrimitives> timers)
    : advertiser_(std::move(advertiser)),
      handshakeConnectionManager_(std::move(handshakeConnectionManager)),
      invitingVorelID_(std::move(invitingVorelID)),
      mentorixIdentifier_(std::move(mentorixIdentifier)),
      classSessionIdentifier_(std::move(classSessionIdentifier)),
      timers_(std::move(timers)) {
  if (!timers_) timers_ = MXK::P()->timer();
}

MXKRelayonClassSessionInviteOperation::~MXKRelayonClassSessionInviteOperation() {
  if (timeoutTimer_) timeoutTimer_->cancel();
}

void MXKRelayonClassSessionInviteOperation::main() {
  auto self = sharedAs<MXKRelayonClassSessionInviteOperation>();
  kxt_performBlockOnMainRunLoop([self] { self->run(); });
}

void MXKRelayonClassSessionInviteOperation::run() {
  PF_ASSERT_MAIN_THREAD();
  // The operation may have ended, for instance by cancellation, while the block waited for the
  // main run loop.
  if (!isExecuting()) return;
  setTotalUnitCount(2);
  setCompletedUnitCount(0);
  performInvitation();
}

void MXKRelayonClassSessionInviteOperation::performInvitation() {
  PF_ASSERT_MAIN_THREAD();
  if (!isExecuting()) return;
  // Observer and timer are set up before the invitation is sent, so that an early event finds its
  // observer and the wait is bounded from the start.
  if (handshakeConnectionManager_) {
    handshakeConnectionManager_->addEventObserver(sharedAs<MXKRelayonClassSessionInviteOperation>());
    observing_ = true;
  }
  scheduleInitialConnectionTimeoutTimer();
  PFErrorRef error;
  auto advertiser = advertiser_.lock();
  std::optional<PFUUID> identifier;
  if (advertiser)
    identifier = advertiser->inviteVorelIDMentorixIdentifierClassSessionIdentifier(invitingVorelID_, mentorixIdentifier_,
                                                                                   classSessionIdentifier_, &error);
  else
    error = MXKError(17);  // the advertiser went with the class session
  invitationIdentifier_ = identifier;
  // A failed send ends the operation at once, with the advertiser's error or with 17 if it gave
  // none; operationWillFinish() then undoes the observer and the timer set up above.
  if (!invitationIdentifier_) endOperationWithError(error ? error : MXKError(17));
}

void MXKRelayonClassSessionInviteOperation::scheduleInitialConnectionTimeoutTimer() {
  scheduleTimeoutTimerWithIntervalTimeoutError(
      kInitialConnectionTimeout,
      LSKErrorWithCodeAndUserInfo(kTimeoutErrorCode,
                                  {{MXKRelayonInviteTimeoutKindKey, PFValue(MXKRelayonInviteTimeoutKindNotReceived)}}));
}

void MXKRelayonClassSessionInviteOperation::scheduleTrailingConnectionTimeoutTimer() {
  scheduleTimeoutTimerWithIntervalTimeoutError(
      kTrailingConnectionTimeout,
      LSKErrorWithCodeAndUserInfo(kTimeoutErrorCode,
                                  {{MXKRelayonInviteTimeoutKindKey, PFValue(MXKRelayonInviteTimeoutKindNoResponse)}}));
}

void MXKRelayonClassSessionInviteOperation::scheduleTimeoutTimerWithIntervalTimeoutError(double interval,
                                                                                         PFErrorRef error) {
  // At most one timer is pending, so the trailing time-out replaces the initial one. The handler
  // holds the operation weakly, so a pending timer does not keep it alive.
  invalidateTimeoutTimer();
  std::weak_ptr<MXKRelayonClassSessionInviteOperation> weakSelf = sharedAs<MXKRelayonClassSessionInviteOperation>();
  timeoutTimer_ = timers_->scheduleTimerWithIdentifierTimeIntervalFireHandler(
      "MXKRelayonClassSessionInviteOperation.timeout", interval, [weakSelf, error] {
        if (auto self = weakSelf.lock()) self->timeoutTimerDidFireWithError(error);
      });
}

void MXKRelayonClassSessionInviteOperation::timeoutTimerDidFireWithError(const PFErrorRef& error) {
  // Dropped before the end so that operationWillFinish() does not cancel a timer that has already
  // fired.
  timeoutTimer_.reset();
  if (isExecuting()) endOperationWithError(error);
}

void MXKRelayonClassSessionInviteOperation::invalidateTimeoutTimer() {
  if (timeoutTimer_) timeoutTimer_->cancel();
  timeoutTimer_.reset();
}

bool MXKRelayonClassSessionInviteOperation::isForInvitedAccount(
    const KXTRelayonServiceConnectionMetadataRef& connection) const {
  // The advertiser gives the same handshake manager to all its operations, so events for other
  // accounts arrive here too and must be ignored.
  return isExecuting() && connection && connection->destinationVorelID() == invitingVorelID_;
}

void MXKRelayonClassSessionInviteOperation::handshakeConnectionManagerBeganInvitingConnection(
    MXKRelayonHandshakeConnectionManager*, const KXTRelayonServiceConnectionMetadataRef& connection) {
  PF_ASSERT_MAIN_THREAD();
  if (!isForInvitedAccount(connection)) return;
  if (completedUnitCount() < 1) setCompletedUnitCount(1);
  // No time-out runs while a device is asking its user.
  invalidateTimeoutTimer();
  invitingConnectionIdentifiers_.insert(connection->connectionIdentifier());
}

void MXKRelayonClassSessionInviteOperation::handshakeConnectionManagerReceivedResponseForConnection(
    MXKRelayonHandshakeConnectionManager*, std::int64_t response,
    const KXTRelayonServiceConnectionMetadataRef& connection) {
  PF_ASSERT_MAIN_THREAD();
  if (!isForInvitedAccount(connection)) return;
  invitingConnectionIdentifiers_.erase(connection->connectionIdentifier());
  // An answer of 1 or 2 settles the invitation even while other devices are still asking. Other
  // answers only wait: with devices A and B asking, 0 from A leaves B in the set and starts no
  // timer; 0 from B empties the set and starts the trailing time-out, which is cancelled if
  // another device begins asking.
  switch (response) {
    case 1:
      endOperationWithError(MXKError(45));
      return;
    case 2:
      setCompletedUnitCount(2);
      endOperationWithResultObject(nullptr);
      return;
    default:
      if (invitingConnectionIdentifiers_.empty()) scheduleTrailingConnectionTimeoutTimer();
      return;
  }
}

void MXKRelayonClassSessionInviteOperation::classSessionEnded() {
  PF_ASSERT_MAIN_THREAD();
  classSessionDidEnd_ = true;
  if (isExecuting()) endOperationWithError(MXKError(17));
}

void MXKRelayonClassSessionInviteOperation::didCancel() {
  auto self = sharedAs<MXKRelayonClassSessionInviteOperation>();
  // The end is moved to the main run loop, where the rest of the state is handled; the check skips
  // an operation that has ended in the meantime.
  kxt_performBlockOnMainRunLoop([self] {
    if (self->isExecuting()) self->endOperationWithError(KXTErrorWithCodeAndUserInfo(404));
  });
}

void MXKRelayonClassSessionInviteOperation::operationWillFinish() {
  // Ends that do not come from the main thread (cancelled before it started)
  // have registered nothing.
  if (!observing_ && !timeoutTimer_ && !invitationIdentifier_) return;
  invalidateTimeoutTimer();
  if (observing_ && handshakeConnectionManager_) handshakeConnectionManager_->removeEventObserver(this);
  observing_ = false;
  // This runs after success as well. The advertiser ignores an identifier it no longer holds, so a
  // withdrawal after its reset() has no effect.
  if (invitationIdentifier_) {
    if (auto advertiser = advertiser_.lock()) advertiser->cancelInvitationWithIdentifier(*invitationIdentifier_);
  }
}

std::string MXKRelayonClassSessionInviteOperation::description() const {
  // The text has a fixed `<private>` in place of the account, so printing the operation does not
  // reveal it.
  return PFFormat("<%@: %p> { vorelID: <private>, invitation: %@ }", className(), static_cast<const void*>(this),
                  invitationIdentifier_ ? invitationIdentifier_->UUIDString() : std::string("none"));
}
