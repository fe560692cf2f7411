#pragma once
// Resetting one student's managed-account password from the class: the
// action's own confirmation alert is shown first, the teacher signs in to
// the reset service when needed, and the progress sheet
// (LVMConcreteResetPasswordActionProgressViewModel) then offers to send the
// temporary password to the student's shared Slatex. The student stays in
// the action when offline. Main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/classes/password_reset/LVMAuthenticateAndResetManagedPasswordOperation.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMDestructiveAlertViewModel.h"
#include "LessonaryViewModelKit/session/actions/LVMConcreteActionViewModel.h"
#include "LessonaryViewModelKit/session/progress/LVMActionProgressOperations.h"

class LVMMentorixViewModel;

// "Are you sure you want to reset the password for …?"
class LVMConcreteResetPasswordAlertViewModel : public PFObject, public LVMAlertViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  explicit LVMConcreteResetPasswordAlertViewModel(std::string givenName) : givenName_(std::move(givenName)) {}
  std::string title() const override;
  std::string subtitle() const override;
  std::string firstButtonTitle() const override;
  std::optional<std::string> secondButtonTitle() const override;
  std::shared_ptr<PFObject> copyObject() const override {
    return std::make_shared<LVMConcreteResetPasswordAlertViewModel>(givenName_);
  }
  const std::string& givenName() const { return givenName_; }

 private:
  std::string givenName_;
};

// The texts of the sign-in prompt; its buttons are the platform's own, so
// asking for their titles is a programming error.
class LVMConcreteResetPasswordSignInAlertViewModel : public PFObject, public LVMAlertViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  std::string title() const override;
  std::string subtitle() const override;
  std::string firstButtonTitle() const override;
  std::optional<std::string> secondButtonTitle() const override;
  std::shared_ptr<PFObject> copyObject() const override {
    return std::make_shared<LVMConcreteResetPasswordSignInAlertViewModel>();
  }
};

// The reset as the sheet runs it: confirmed already (by the action's alert,
// which the app shows before the sheet starts it), with its own status
// texts, and a retry that is the same confirmed reset again.
class LVMConfirmedResetPasswordOperation : public LVMAuthenticateAndResetManagedPasswordOperation,
                                           public LVMSelfDescribingOperation,
                                           public LVMRetryableOperation {
 public:
  LVMConfirmedResetPasswordOperation(std::shared_ptr<MXKClassMember> classMember, DestructiveAlertPresenter presenter,
                                     Services services);
  std::string progressDescriptionForPlatformOptions(MXKActionTargetPlatformOptions options) const override;
  std::string successDescriptionForPlatformOptions(MXKActionTargetPlatformOptions options) const override;
  std::string failureDescriptionForPlatformOptions(MXKActionTargetPlatformOptions options) const override;
  std::string warningDescriptionForPlatformOptions(MXKActionTargetPlatformOptions options,
                                                   std::uint64_t warningCount) const override;
  std::shared_ptr<KXTOperation> retryOperation() const override;
};

class LVMConcreteResetPasswordActionViewModel : public LVMConcreteActionViewModel {
 public:
  // Exactly one member; `services` as for the reset operation (the
  // process's own when empty).
  LVMConcreteResetPasswordActionViewModel(std::shared_ptr<MXKCourse> course, std::vector<MXKClassMemberRef> members,
                                          std::shared_ptr<LVMMentorixViewModel> mentorixViewModel,
                                          LVMAuthenticateAndResetManagedPasswordOperation::Services services = {});

  static bool shouldAllowOfflineClassMembers() { return true; }

  std::string title() const override;
  std::string finishButtonTitle() const override;
  std::string cancelButtonTitle() const override;
  std::shared_ptr<KXTTaskRequest> request() override { return nullptr; }
  // The same reset operation on every call.
  std::shared_ptr<KXTOperation> operation() override { return operation_; }

  const std::shared_ptr<LVMConcreteResetPasswordAlertViewModel>& confirmationAlertViewModel() const { return alert_; }
  const std::shared_ptr<LVMConcreteResetPasswordSignInAlertViewModel>& signInAlertViewModel() const { return signInAlert_; }
  const std::shared_ptr<LVMMentorixViewModel>& mentorixViewModel() const { return mentorixViewModel_; }

 protected:
  std::shared_ptr<LVMActionViewModel> copyWithClassMembers(std::vector<MXKClassMemberRef> members) const override;

 private:
  std::shared_ptr<LVMMentorixViewModel> mentorixViewModel_;
  LVMAuthenticateAndResetManagedPasswordOperation::Services services_;
  std::shared_ptr<LVMConcreteResetPasswordAlertViewModel> alert_;
  std::shared_ptr<LVMConcreteResetPasswordSignInAlertViewModel> signInAlert_;
  std::shared_ptr<LVMConfirmedResetPasswordOperation> operation_;
};
