#pragma once
// The password-reset sheet: follows the reset and, once it succeeded,
// offers "Send Passcode", which hands the temporary password to the
// student's shared Slatex (enabled while the student is online at that
// device's login window). The password is kept only until the device has
// it: once the send succeeds it is wiped from the request and from the
// reset's result. It is never in a description or a log line. Main thread.

#include <memory>
#include <string>

#include "LessonaryViewModelKit/session/progress/LVMActionProgressMaking.h"
#include "LessonaryViewModelKit/session/progress/LVMConcreteActionProgressViewModel.h"

class LSKAssignUserRequest;
class LVMTemporaryPassword;

class LVMConcreteResetPasswordActionProgressViewModel : public LVMConcreteActionProgressViewModel {
 public:
  // Enqueues the reset operation and follows it.
  static std::shared_ptr<LVMConcreteResetPasswordActionProgressViewModel> make(
      std::string title, std::shared_ptr<KXTOperation> operation,
      std::shared_ptr<MXKRequestPerformingProtocol> requestPerformer, MXKClassMemberRef classMember,
      std::shared_ptr<MXKCourse> course);
  // The class window's maker: the sheet of a password reset (for the
  // student the reset names), none for any other operation.
  static std::shared_ptr<LVMConcreteActionProgressViewModel> makeForRequest(const LVMActionProgressRequest& request);
  LVMConcreteResetPasswordActionProgressViewModel(std::string title, std::shared_ptr<KXTOperation> operation,
                                                  std::shared_ptr<MXKRequestPerformingProtocol> requestPerformer,
                                                  MXKClassMemberRef classMember, std::shared_ptr<MXKCourse> course);

  bool isSingleTargetAction() const override { return true; }
  const MXKClassMemberRef& classMember() const { return classMembers().front(); }
  bool isLoggingIn() const { return loggingIn_; }

  std::string retryButtonTitle() const override;
  bool isRetryButtonEnabled() const override;
  std::string finishButtonKeyEquivalent() const override;
  std::string retryButtonKeyEquivalent() const override;
  // Before a successful reset, and after the send started: Retry of what
  // failed. After a successful reset: sends the passcode.
  void retry() override;

  std::string description() const override;
  // Observable keys: observableKeys() in the .cpp; the base's keys stay
  // answered. While Send Passcode is offered the retry button follows the
  // student ("@classMember") and the start of the send ("@sendPasscode");
  // otherwise it is the base's stored flag, announced by the base.
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 protected:
  void currentOperationDidEnd(const std::shared_ptr<KXTOperation>& operation) override;

 private:
  bool offersSendPasscode() const;
  bool canClassMemberLogin() const;
  void resetPasswordOperationDidSucceed();
  void refreshSubstatus();
  void sendPasscode();

  bool loggingIn_ = false;
  std::vector<PFCancelableRef> memberObservations_;
  std::shared_ptr<LVMTemporaryPassword> temporaryPassword_;
  std::shared_ptr<LSKAssignUserRequest> passcodeRequest_;
  LVMObservableKeys keys_{*this, observableKeys()};
};
