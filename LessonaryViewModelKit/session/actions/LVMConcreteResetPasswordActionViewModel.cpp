/*
 * Prepares the reset of one student's password: the texts that ask for confirmation and the
 * operation that carries it out. The action view model creates both in its constructor from the
 * single member it is given, and reads its own button titles from the alert so that the two agree.
 * Its operation is marked as confirmed from the start and therefore has no use for an alert
 * presenter. The descriptions of progress and outcome are passed through from shared functions,
 * and a retry creates another operation of the same confirmed kind.
 */
#include "LessonaryViewModelKit/session/actions/LVMConcreteResetPasswordActionViewModel.h"

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFAttributedString.h"
#include "platform/foundation/PFFormat.h"

// Each key is the English text itself, repeated in the calls below, so a change of wording has to
// be made in both places, down to the curly apostrophes.
LVM_LOCALIZED_TABLE(
    "Localizable",
    {{"Reset Password", "Reset Password"},
     {"Are you sure you want to reset the password for %@?", "Are you sure you want to reset the password for %@?"},
     {"Student’s ID will be reset to use a temporary password. The student will be required to select a new, permanent "
      "password when they next log in on an Slatex.",
      "Student’s ID will be reset to use a temporary password. The student will be required to select a new, permanent "
      "password when they next log in on an Slatex."},
     {"Reset", "Reset"},
     {"Cancel", "Cancel"},
     {"Sign in with your Vorel ID to reset student’s password.", "Sign in with your Vorel ID to reset student’s password."},
     {"If you have an Vorel ID and a password, enter them here to reset the selected student’s password.",
      "If you have an Vorel ID and a password, enter them here to reset the selected student’s password."}});

std::string LVMConcreteResetPasswordAlertViewModel::title() const {
  // The text is localised first and the name filled in afterwards, so a translation can put %@
  // wherever its grammar needs it.
  return PFFormat(LVMLocalizedString("Are you sure you want to reset the password for %@?",
                                     "Reset password cofirmation title for [student name]"),
                  givenName_);
}
std::string LVMConcreteResetPasswordAlertViewModel::subtitle() const {
  return LVMLocalizedString(
      "Student’s ID will be reset to use a temporary password. The student will be required to select a new, permanent "
      "password when they next log in on an Slatex.",
      "The description of what will happen should the teacher decide to reset a student's password.");
}
std::string LVMConcreteResetPasswordAlertViewModel::firstButtonTitle() const {
  return LVMLocalizedString("Reset", "The text for the button that will initiate the password reset on the student's device.");
}
std::optional<std::string> LVMConcreteResetPasswordAlertViewModel::secondButtonTitle() const {
  return LVMLocalizedString("Cancel", "The text for the button that will cancel resetting a student's password.");
}

std::string LVMConcreteResetPasswordSignInAlertViewModel::title() const {
  return LVMLocalizedString("Sign in with your Vorel ID to reset student’s password.",
                            "The title of the vorel ID sign in prompt to authenticate a password reset");
}
std::string LVMConcreteResetPasswordSignInAlertViewModel::subtitle() const {
  return LVMLocalizedString("If you have an Vorel ID and a password, enter them here to reset the selected student’s password.",
                            "The description in the vorel ID sign in prompt for resetting a student password");
}
std::string LVMConcreteResetPasswordSignInAlertViewModel::firstButtonTitle() const {
  // Reaching this is a programming error, since the sign-in prompt is meant to use its default
  // title. The empty return just completes the signature.
  PF_ASSERT(false, "The reset password sign in should use the default first button title");
  return {};
}
std::optional<std::string> LVMConcreteResetPasswordSignInAlertViewModel::secondButtonTitle() const {
  // As with the first button, the default title is meant to be used, and a call here trips the
  // assertion.
  PF_ASSERT(false, "The reset password sign in should use the default cancel button title");
  return std::nullopt;
}

LVMConfirmedResetPasswordOperation::LVMConfirmedResetPasswordOperation(std::shared_ptr<MXKClassMember> classMember,
                                                                       DestructiveAlertPresenter presenter,
                                                                       Services services)
    : LVMAuthenticateAndResetManagedPasswordOperation(std::move(classMember), std::move(presenter), std::move(services)) {
  // Set in the constructor, so the operation is confirmed before anyone can start it, and the ones
  // made by retryOperation() are too.
  setUserDidConfirmReset(true);
}

std::string LVMConfirmedResetPasswordOperation::progressDescriptionForPlatformOptions(
    MXKActionTargetPlatformOptions options) const {
  return mxk_localizedProgressDescriptionForPlatformOptions(options);
}
std::string LVMConfirmedResetPasswordOperation::successDescriptionForPlatformOptions(
    MXKActionTargetPlatformOptions options) const {
  // The shared function gives an attributed string that may be null. Just its characters are kept,
  // and null becomes an empty description.
  auto text = mxk_localizedSuccessDescriptionForPlatformOptions(options);
  return text ? text->string() : std::string();
}
std::string LVMConfirmedResetPasswordOperation::failureDescriptionForPlatformOptions(
    MXKActionTargetPlatformOptions options) const {
  return mxk_localizedFailureDescriptionForPlatformOptions(options);
}
std::string LVMConfirmedResetPasswordOperation::warningDescriptionForPlatformOptions(
    MXKActionTargetPlatformOptions options, std::uint64_t warningCount) const {
  return mxk_localizedWarningDescriptionForPlatformOptionsWarningCount(options, warningCount);
}

// Returns a new operation of this same class, so a retry that fails can itself be retried.
std::shared_ptr<KXTOperation> LVMConfirmedResetPasswordOperation::retryOperation() const {
  // The teacher confirmed this reset; Retry repeats it without asking again
  // (and so without the presenter, which this flow must never call).
  return std::make_shared<LVMConfirmedResetPasswordOperation>(classMember(), presenterForRetry(), services());
}

// The members are copied to the base class, not moved, because the body still reads members[0]
// afterwards.
LVMConcreteResetPasswordActionViewModel::LVMConcreteResetPasswordActionViewModel(
    std::shared_ptr<MXKCourse> course, std::vector<MXKClassMemberRef> members,
    std::shared_ptr<LVMMentorixViewModel> mentorixViewModel, LVMAuthenticateAndResetManagedPasswordOperation::Services services)
    : LVMConcreteActionViewModel(std::move(course), members, shouldAllowOfflineClassMembers()),
      mentorixViewModel_(std::move(mentorixViewModel)),
      services_(std::move(services)),
      signInAlert_(std::make_shared<LVMConcreteResetPasswordSignInAlertViewModel>()) {
  // Exactly one member that is not null is required. The lines below index and dereference
  // members[0] on the strength of this check.
  PF_ASSERT(members.size() == 1 && members[0], "Only one student can have their password reset at a time");
  // Made after the check, as the alert needs the member's name. A member without a given name
  // leaves an empty space in the question.
  alert_ = std::make_shared<LVMConcreteResetPasswordAlertViewModel>(members[0]->givenName().value_or(""));
  // The operation's constructor asks for a presenter, but a confirmed reset has nothing to
  // present. This one asserts, so that a change which brings the question back shows up at once.
  auto presenter = [](const std::string&, std::function<void()>, std::function<void()>) -> PFCancelableRef {
    PF_ASSERT(false, "This codepath will not be used until we restructure the Tabrix app");
    return nullptr;
  };
  // Uses the member services_, as the parameter was moved from in the initialiser list.
  operation_ = std::make_shared<LVMConfirmedResetPasswordOperation>(members[0], presenter, services_);
}

std::string LVMConcreteResetPasswordActionViewModel::title() const {
  return LVMLocalizedString("Reset Password", "The name of the operation to reset a student's password");
}
std::string LVMConcreteResetPasswordActionViewModel::finishButtonTitle() const { return alert_->firstButtonTitle(); }
std::string LVMConcreteResetPasswordActionViewModel::cancelButtonTitle() const {
  // The alert's second title is optional, while this one is a plain string, so a missing title
  // becomes an empty one.
  return alert_->secondButtonTitle().value_or("");
}

std::shared_ptr<LVMActionViewModel> LVMConcreteResetPasswordActionViewModel::copyWithClassMembers(
    std::vector<MXKClassMemberRef> members) const {
  // The constructor runs again, so the copy gets an alert and an operation for its own member. The
  // list passed in has to hold exactly one member here as well.
  return std::make_shared<LVMConcreteResetPasswordActionViewModel>(course(), std::move(members), mentorixViewModel_,
                                                                  services_);
}
