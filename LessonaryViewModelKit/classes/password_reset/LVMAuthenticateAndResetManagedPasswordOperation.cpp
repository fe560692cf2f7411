/*
 * Carries one password reset through a chain of short steps on the main thread, from checking the
 * student to handing on the web call's result. evaluateCredentials() is the hub: from
 * mentorixCredential_ and userDidConfirmReset_ it decides whether to sign the teacher in, show the
 * alert or start the reset. A sign-in stores its credential and returns to the hub, and an answer
 * of expired tokens leads back to the sign-in once. Each step returns at once when the operation
 * is no longer executing, so a callback that arrives after the end changes nothing.
 */
#include "LessonaryViewModelKit/classes/password_reset/LVMAuthenticateAndResetManagedPasswordOperation.h"

#include "LessonaryViewModelKit/classes/password_reset/LVMResetStudentManagedVorelIDPasswordOperation.h"
#include "LessonaryViewModelKit/classes/password_reset/LVMUserCredentialStore.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/primitives/MXKVorelIDAuthenticationPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"

namespace {

using Self = LVMAuthenticateAndResetManagedPasswordOperation;

// Runs `step` on the operation while it lives.
template <class Step>
std::function<void()> weakly(const std::shared_ptr<Self>& self, Step step) {
  // The operation keeps the alert, and the alert may keep these handlers, so a strong pointer here
  // could hold the operation alive in a cycle. The lock keeps it alive for the length of one step.
  std::weak_ptr<Self> weak = self;
  return [weak, step] {
    if (auto strong = weak.lock()) step(*strong);
  };
}

// Both levels must match: the reset call wraps 100 in 106 when a 401 answer has the body
// UNAUTHORIZED. A 401 with another body becomes 106 without an inner reason and does not lead to a
// new sign-in.
bool isExpiredTokensError(const PFErrorRef& error) {
  if (!error || !error->isErrorWithDomainCode(MXKErrorDomain, 106)) return false;
  auto underlying = error->underlyingError();
  return underlying && underlying->isErrorWithDomainCode(MXKErrorDomain, 100);
}

}  // namespace

// The presenter is copied into the first member and only then moved into the second; members are
// initialised in the order the header declares them, so swapping those declarations would copy an
// emptied function. services_ keeps what the caller passed, empty entries included, while the two
// resolved members hold the defaults.
LVMAuthenticateAndResetManagedPasswordOperation::LVMAuthenticateAndResetManagedPasswordOperation(
    std::shared_ptr<MXKClassMember> classMember, DestructiveAlertPresenter destructiveAlertPresenter, Services services)
    : classMember_(std::move(classMember)),
      destructiveAlertPresenter_(destructiveAlertPresenter),
      presenterForRetry_(std::move(destructiveAlertPresenter)),
      services_(services),
      authenticationPrimitives_(MXK::P()->vorelIDAuthentication()),
      userCredentialStore_(services.userCredentialStore ? services.userCredentialStore
                                                        : LVMUserCredentialStore::sharedStore()),
      transport_(services.transport ? services.transport : PFDefaultHTTPSTransport()) {
  PF_ASSERT(classMember_ != nullptr, "Invalid parameter not satisfying: %@", "classMember");
  PF_ASSERT(destructiveAlertPresenter_ != nullptr, "Invalid parameter not satisfying: %@", "destructiveAlertPresenter");
}

std::shared_ptr<LVMAuthenticateAndResetManagedPasswordOperation> LVMAuthenticateAndResetManagedPasswordOperation::retryOperation()
    const {
  // Nothing of this run goes along: credential, confirmation and the one extra sign-in all start
  // afresh, even when the caller had confirmed this operation beforehand.
  return std::make_shared<LVMAuthenticateAndResetManagedPasswordOperation>(classMember_, presenterForRetry_, services_);
}

// May run on any thread, so it only posts the first step. The operation stays executing after this
// returns, until a later step ends it.
void LVMAuthenticateAndResetManagedPasswordOperation::main() {
  PFRunLoop::main().performBlock(weakly(sharedAs<Self>(), [](Self& self) { self.evaluateInput(); }));
}

// Holds the operation strongly, unlike the steps, so that a cancelled operation lives long enough
// to be ended. The check on the main thread keeps one that has already ended from being ended
// twice.
void LVMAuthenticateAndResetManagedPasswordOperation::didCancel() {
  auto self = sharedAs<Self>();
  PFRunLoop::main().performBlock([self] {
    if (self->isExecuting()) self->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  });
}

void LVMAuthenticateAndResetManagedPasswordOperation::operationWillFinish() {
  // Ends on the main thread, or (cancelled before it started) before any
  // step made something to take down.
  destructiveAlertPresenter_ = nullptr;
  // Whatever ended the operation, an alert still on screen goes with it; its handlers would find
  // nothing left to do.
  if (confirmationAlert_) confirmationAlert_->cancel();
  confirmationAlert_ = nullptr;
  // Cancelled but not cleared, because the success and warning texts are still read from the call
  // after the end. After a normal finish the call is no longer executing, and its cancelIfNeeded()
  // then does nothing.
  if (resetPasswordOperation_) resetPasswordOperation_->cancel();
}

// An empty name counts as a missing one: a given name of "" with the full name "Ann Lee" gives
// "Ann Lee". The empty result is the case evaluateInput() refuses, so the alert always has a name
// to show.
std::string LVMAuthenticateAndResetManagedPasswordOperation::studentName() const {
  if (classMember_->givenName() && !classMember_->givenName()->empty()) return *classMember_->givenName();
  if (classMember_->fullName() && !classMember_->fullName()->empty()) return *classMember_->fullName();
  return {};
}

void LVMAuthenticateAndResetManagedPasswordOperation::evaluateInput() {
  PF_ASSERT_MAIN_THREAD();
  if (!isExecuting()) return;
  if (studentName().empty()) {
    endOperationWithError(
        KXTErrorWithCodeAndUserInfo(KXTErrorInvalidParameter, {{kKXTInvalidParameterErrorKey, PFValue("classMemberName")}}));
    return;
  }
  // Checked before any sign-in or alert, so the teacher is not asked for anything in vain.
  // performReset() dereferences this identifier, and the call's constructor asserts that it is not
  // empty.
  if (!classMember_->vorelID() || classMember_->vorelID()->empty()) {
    endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorInvalidParameter,
                                                      {{kKXTInvalidParameterErrorKey, PFValue("classMember.vorelID")}}));
    return;
  }
  evaluateCredentials();
}

// Entered after the input check and again after each successful sign-in. With a stored credential
// and no confirmation it shows the alert; after a sign-in for expired tokens both members are set
// and it goes straight to the reset.
void LVMAuthenticateAndResetManagedPasswordOperation::evaluateCredentials() {
  PF_ASSERT_MAIN_THREAD();
  if (!isExecuting()) return;
  if (!mentorixCredential_) {
    // Only the signed-in teacher's own credential: another teacher's stored
    // tokens must never reset this teacher's students.
    std::optional<std::string> signedIn =
        authenticationPrimitives_ ? authenticationPrimitives_->signedInUsername() : std::nullopt;
    if (signedIn && !signedIn->empty()) mentorixCredential_ = userCredentialStore_->credentialForUsername(*signedIn);
    // The path ends here for now; authenticatedWithUsername() sets the credential and calls this
    // method again.
    if (!mentorixCredential_) {
      requestUserAuthentication();
      return;
    }
  }
  if (userDidConfirmReset_) {
    performReset();
    return;
  }
  auto self = sharedAs<Self>();
  confirmationAlert_ =
      destructiveAlertPresenter_(studentName(), weakly(self, [](Self& s) { s.resetPasswordAlertWasConfirmed(); }),
                                 weakly(self, [](Self& s) { s.resetPasswordAlertWasCanceled(); }));
}

// Reached with no credential, or with one whose tokens the service called expired. In the second
// case the old credential is still set and supplies the user name to fill in.
void LVMAuthenticateAndResetManagedPasswordOperation::requestUserAuthentication() {
  PF_ASSERT_MAIN_THREAD();
  if (!isExecuting()) return;
  if (!authenticationPrimitives_) {
    endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorInvalidParameter,
                                                      {{kKXTInvalidParameterErrorKey, PFValue("vorelIDAuthentication")}}));
    return;
  }
  std::optional<std::string> username;
  if (mentorixCredential_) username = mentorixCredential_->username();
  else username = authenticationPrimitives_->signedInUsername();
  auto controller = authenticationPrimitives_->makeAuthenticationController();
  auto context = username && !username->empty()
                     ? authenticationPrimitives_->makePasswordResetAuthenticationContextForUsername(*username)
                     : nullptr;
  std::weak_ptr<Self> weak = weakAs<Self>();
  // The controller is kept by its completion until it reports.
  controller->authenticateWithContextCompletion(
      context, [weak, controller](const PFValue::Dictionary& results, PFErrorRef error) {
        // The results are copied into a block for the main loop, because the next step asserts the
        // main thread whatever thread the completion comes on.
        PFRunLoop::main().performBlock([weak, results, error] {
          if (auto self = weak.lock()) self->userDidAuthenticateWithResults(results, error);
        });
      });
}

void LVMAuthenticateAndResetManagedPasswordOperation::userDidAuthenticateWithResults(const PFValue::Dictionary& results,
                                                                                  PFErrorRef error) {
  PF_ASSERT_MAIN_THREAD();
  if (!isExecuting()) return;
  if (error) {
    endOperationWithError(error);
    return;
  }
  const PFValue all(results);
  const std::string* username = all[MXKVorelIDAuthenticationUsernameKey].stringValue();
  const std::string* alternateDSID = all[MXKVorelIDAuthenticationAlternateDSIDKey].stringValue();
  const std::string* token = all[MXKVorelIDAuthenticationTokensByServiceIdentifierKey]
                                 [LVMResetStudentManagedVorelIDPasswordOperation::lessonaryResetPasswordServiceIdentifier()]
                                     .stringValue();
  if (!username || username->empty()) {
    // A sign-in that names nobody cannot be stored or used.
    endOperationWithError(MXKError(102));
    return;
  }
  LVMUserCredential::Tokens tokens;
  // A missing token leaves the list empty, which the next step ends with error 102. A missing
  // alternate identifier is passed on as an empty string instead.
  if (token) tokens.push_back(*token);
  authenticatedWithUsername(*username, alternateDSID ? *alternateDSID : std::string(), std::move(tokens));
}

void LVMAuthenticateAndResetManagedPasswordOperation::authenticatedWithUsername(const std::string& username,
                                                                             const std::string& alternateDSID,
                                                                             LVMUserCredential::Tokens keystormTokens) {
  PF_ASSERT_MAIN_THREAD();
  if (!isExecuting()) return;
  if (keystormTokens.empty()) {
    endOperationWithError(MXKError(102));
    return;
  }
  // A credential already stored for this name is updated, and only its tokens for the reset
  // service are set here. A new one is made just for a name the store does not know.
  auto credential = userCredentialStore_->credentialForUsername(username);
  if (!credential) credential = std::make_shared<LVMUserCredential>(username, alternateDSID);
  credential->setKeystormTokensForServiceIdentifier(
      std::move(keystormTokens), LVMResetStudentManagedVorelIDPasswordOperation::lessonaryResetPasswordServiceIdentifier());
  userCredentialStore_->saveCredential(credential);
  // Replaces a credential with expired tokens, so the hub uses the fresh one without asking the
  // store again.
  mentorixCredential_ = credential;
  evaluateCredentials();
}

void LVMAuthenticateAndResetManagedPasswordOperation::resetPasswordAlertWasConfirmed() {
  PF_ASSERT_MAIN_THREAD();
  if (!isExecuting()) return;
  // Stays set for the rest of the operation, which is why a second call after expired tokens needs
  // no second alert.
  userDidConfirmReset_ = true;
  performReset();
}

void LVMAuthenticateAndResetManagedPasswordOperation::resetPasswordAlertWasCanceled() {
  PF_ASSERT_MAIN_THREAD();
  if (!isExecuting()) return;
  endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
}

// Needs a credential and a student identifier, which the earlier steps have ensured. Each pass
// makes a new call operation with the tokens held at that moment.
void LVMAuthenticateAndResetManagedPasswordOperation::performReset() {
  PF_ASSERT_MAIN_THREAD();
  if (!isExecuting()) return;
  const std::string service = LVMResetStudentManagedVorelIDPasswordOperation::lessonaryResetPasswordServiceIdentifier();
  auto call = std::make_shared<LVMResetStudentManagedVorelIDPasswordOperation>(
      *classMember_->vorelID(), mentorixCredential_->username(), mentorixCredential_->alternateDSID(),
      mentorixCredential_->keystormTokensForServiceIdentifier(service), std::nullopt, kResetTimeoutInterval, transport_);
  std::weak_ptr<Self> weak = weakAs<Self>();
  call->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weak](const std::shared_ptr<KXTOperation>& operation) {
        if (auto self = weak.lock()) self->resetPasswordOperationDidFinish(operation);
      },
      KXTOperationEventFinished);
  // Set before the call is queued, because the finish handler ignores an operation that is not the
  // one stored here.
  resetPasswordOperation_ = call;
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(call);
}

void LVMAuthenticateAndResetManagedPasswordOperation::resetPasswordOperationDidFinish(
    const std::shared_ptr<KXTOperation>& operation) {
  PF_ASSERT_MAIN_THREAD();
  if (!isExecuting() || operation != resetPasswordOperation_) return;
  auto error = operation->error();
  if (isExpiredTokensError(error) && !didSignInAfterExpiredTokens_) {
    // Once: a service that keeps refusing fresh tokens must not keep the
    // teacher signing in.
    didSignInAfterExpiredTokens_ = true;
    requestUserAuthentication();
    return;
  }
  // A second answer of expired tokens also lands here and becomes this operation's error.
  if (error) {
    endOperationWithError(error);
    return;
  }
  // The result may be null: the call also succeeds when the service answers 200 without a
  // password.
  endOperationWithResultObject(operation->resultObject());
}

std::string LVMAuthenticateAndResetManagedPasswordOperation::mxk_localizedProgressDescriptionForPlatformOptions(
    MXKActionTargetPlatformOptions) const {
  return LVMResetStudentManagedVorelIDPasswordOperation::localizedProgressDescription();
}

std::shared_ptr<PFAttributedString> LVMAuthenticateAndResetManagedPasswordOperation::
    mxk_localizedSuccessDescriptionForPlatformOptions(MXKActionTargetPlatformOptions options) const {
  if (!resetPasswordOperation_) return std::make_shared<PFAttributedString>(std::string());
  return resetPasswordOperation_->mxk_localizedSuccessDescriptionForPlatformOptions(options);
}

std::string LVMAuthenticateAndResetManagedPasswordOperation::mxk_localizedFailureDescriptionForPlatformOptions(
    MXKActionTargetPlatformOptions) const {
  return LVMLocalizedString("Password reset failed", "Reset password failed progress description");
}

std::string LVMAuthenticateAndResetManagedPasswordOperation::mxk_localizedWarningDescriptionForPlatformOptionsWarningCount(
    MXKActionTargetPlatformOptions options, std::uint64_t) const {
  // The warning text comes from the call's failure description, which can say that the teacher is
  // not authorized; the failure text above stays general.
  if (!resetPasswordOperation_)
    return LVMLocalizedString("Password reset failed", "Reset password failed progress description");
  return resetPasswordOperation_->mxk_localizedFailureDescriptionForPlatformOptions(options);
}

std::string LVMAuthenticateAndResetManagedPasswordOperation::description() const {
  return PFFormat("<LVMAuthenticateAndResetManagedPasswordOperation: %@, confirmed %@>", studentName(),
                  userDidConfirmReset_ ? "YES" : "NO");
}
