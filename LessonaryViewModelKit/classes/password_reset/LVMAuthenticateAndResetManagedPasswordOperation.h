#pragma once
// Resets one student's managed-account password: makes sure the signed-in
// teacher has a credential for the reset service (the stored one, else an
// interactive sign-in through MXK::P's account sign-in, saved at once), asks
// the teacher to confirm, then runs the web-service call. Ends with the
// call's LVMTemporaryPassword.
//
// Only the credential of the teacher the account service names as signed
// in is used; with none, or none stored for that teacher, the teacher signs
// in. When the service answers that the tokens expired, the teacher signs in
// once more (user name filled in) and the call is made again without a
// second confirmation; a second such answer ends the operation with it.
// Main thread; main() and cancel() may run on any thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "LessonaryViewModelKit/foundation/credentials/LVMUserCredential.h"
#include "MentorixKit/client/MXKRequestTexts.h"
#include "platform/foundation/PFAttributedString.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFHTTPSTransport.h"
#include "platform/kestrix/KXTOperation.h"

class MXKClassMember;
class MXKVorelIDAuthenticationPrimitives;
class LVMResetStudentManagedVorelIDPasswordOperation;
class LVMUserCredentialStore;

class LVMAuthenticateAndResetManagedPasswordOperation : public KXTOperation {
 public:
  // Shows a destructive confirmation for the named student and calls one of
  // the two handlers when the teacher answers; the operation cancels what it
  // returns when it ends.
  using DestructiveAlertPresenter = std::function<PFCancelableRef(
      const std::string& studentName, std::function<void()> confirmHandler, std::function<void()> cancelHandler)>;
  // What the call goes through; the process's own when left empty.
  struct Services {
    PFHTTPSTransportRef transport;
    std::shared_ptr<LVMUserCredentialStore> userCredentialStore;
  };
  static constexpr double kResetTimeoutInterval = 15;

  LVMAuthenticateAndResetManagedPasswordOperation(std::shared_ptr<MXKClassMember> classMember,
                                                  DestructiveAlertPresenter destructiveAlertPresenter,
                                                  Services services = {});
  std::string className() const override { return "LVMAuthenticateAndResetManagedPasswordOperation"; }

  const std::shared_ptr<MXKClassMember>& classMember() const { return classMember_; }
  const LVMUserCredentialRef& mentorixCredential() const { return mentorixCredential_; }
  bool userDidConfirmReset() const { return userDidConfirmReset_; }
  // For a caller that asked the teacher itself before starting the
  // operation: a confirmed operation goes straight to the reset once the
  // teacher is signed in, and never calls its presenter.
  void setUserDidConfirmReset(bool confirmed) { userDidConfirmReset_ = confirmed; }
  // What a retry is made with.
  const DestructiveAlertPresenter& presenterForRetry() const { return presenterForRetry_; }
  const Services& services() const { return services_; }
  const std::shared_ptr<LVMResetStudentManagedVorelIDPasswordOperation>& resetPasswordOperation() const {
    return resetPasswordOperation_;
  }
  const std::shared_ptr<LVMUserCredentialStore>& userCredentialStore() const { return userCredentialStore_; }
  // A new operation for the same student and presenter that asks again.
  std::shared_ptr<LVMAuthenticateAndResetManagedPasswordOperation> retryOperation() const;

  // Progress-sheet texts.
  std::string mxk_localizedProgressDescriptionForPlatformOptions(MXKActionTargetPlatformOptions options) const;
  // Nothing when no call was made (the empty text).
  std::shared_ptr<PFAttributedString> mxk_localizedSuccessDescriptionForPlatformOptions(
      MXKActionTargetPlatformOptions options) const;
  std::string mxk_localizedFailureDescriptionForPlatformOptions(MXKActionTargetPlatformOptions options) const;
  std::string mxk_localizedWarningDescriptionForPlatformOptionsWarningCount(MXKActionTargetPlatformOptions options,
                                                                           std::uint64_t warningCount) const;

  std::string description() const override;

 protected:
  void main() override;
  void didCancel() override;
  void operationWillFinish() override;

 private:
  void evaluateInput();
  void evaluateCredentials();
  void requestUserAuthentication();
  void userDidAuthenticateWithResults(const PFValue::Dictionary& results, PFErrorRef error);
  void authenticatedWithUsername(const std::string& username, const std::string& alternateDSID,
                                 LVMUserCredential::Tokens keystormTokens);
  void resetPasswordAlertWasConfirmed();
  void resetPasswordAlertWasCanceled();
  void performReset();
  void resetPasswordOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  std::string studentName() const;

  std::shared_ptr<MXKClassMember> classMember_;
  DestructiveAlertPresenter destructiveAlertPresenter_;
  // The presenter goes when the operation ends; a retry, asked for after
  // the end, still shows its confirmation with it.
  DestructiveAlertPresenter presenterForRetry_;
  Services services_;
  std::shared_ptr<MXKVorelIDAuthenticationPrimitives> authenticationPrimitives_;
  std::shared_ptr<LVMUserCredentialStore> userCredentialStore_;
  PFHTTPSTransportRef transport_;
  PFCancelableRef confirmationAlert_;
  LVMUserCredentialRef mentorixCredential_;
  bool userDidConfirmReset_ = false;
  // The one sign-in after the service reported expired tokens was used.
  bool didSignInAfterExpiredTokens_ = false;
  std::shared_ptr<LVMResetStudentManagedVorelIDPasswordOperation> resetPasswordOperation_;
};
