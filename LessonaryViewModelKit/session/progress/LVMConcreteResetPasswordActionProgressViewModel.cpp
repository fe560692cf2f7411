/*
 * Follows a password reset and then turns the sheet's Retry button into a second step that sends
 * the temporary password to the student's device. One flag, loggingIn_, and the base's state
 * decide which step the sheet is in, and the button's title, enablement, key equivalent and action
 * all derive from them. The end of a successful reset starts observing the student, whose changes
 * refresh the hint and the button. Sending swaps the base's current operation for a new batch,
 * whose success wipes the password.
 */
#include "LessonaryViewModelKit/session/progress/LVMConcreteResetPasswordActionProgressViewModel.h"

#include "LessonaryViewModelKit/classes/password_reset/LVMAuthenticateAndResetManagedPasswordOperation.h"
#include "LessonaryViewModelKit/classes/password_reset/LVMResetStudentManagedVorelIDPasswordOperation.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/session/actions/LVMConcreteActionViewModel.h"
#include "MentorixKit/client/MXKPromptUserToChangePasswordRequest.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"

LVM_LOCALIZED_TABLE("Localizable", {{"Send Passcode", "Send Passcode"},
                                    {"Send passcode to %@’s Slatex to continue the sign in process",
                                     "Send passcode to %@’s Slatex to continue the sign in process"}});

std::shared_ptr<LVMConcreteResetPasswordActionProgressViewModel> LVMConcreteResetPasswordActionProgressViewModel::make(
    std::string title, std::shared_ptr<KXTOperation> operation,
    std::shared_ptr<MXKRequestPerformingProtocol> requestPerformer, MXKClassMemberRef classMember,
    std::shared_ptr<MXKCourse> course) {
  auto sheet = std::make_shared<LVMConcreteResetPasswordActionProgressViewModel>(
      std::move(title), std::move(operation), std::move(requestPerformer), std::move(classMember), std::move(course));
  // Started only once the object is complete: inside a constructor, virtual calls from the base
  // would not reach this class's overrides, such as the one for an operation's end.
  sheet->start();
  return sheet;
}

std::shared_ptr<LVMConcreteActionProgressViewModel> LVMConcreteResetPasswordActionProgressViewModel::makeForRequest(
    const LVMActionProgressRequest& request) {
  auto reset = std::dynamic_pointer_cast<LVMAuthenticateAndResetManagedPasswordOperation>(request.operation);
  // A null operation fails the cast too, so it yields no sheet, just like an operation of another
  // kind.
  if (!reset || !reset->classMember()) return nullptr;
  return make(request.title, reset, request.requestPerformer, reset->classMember(), request.course);
}

LVMConcreteResetPasswordActionProgressViewModel::LVMConcreteResetPasswordActionProgressViewModel(
    std::string title, std::shared_ptr<KXTOperation> operation,
    std::shared_ptr<MXKRequestPerformingProtocol> requestPerformer, MXKClassMemberRef classMember,
    std::shared_ptr<MXKCourse> course)
    : LVMConcreteActionProgressViewModel(std::move(title), std::move(operation), true, std::move(requestPerformer),
                                         {std::move(classMember)}, std::move(course)) {
  // classMember() returns the front of the list and its callers dereference it unchecked, so the
  // list must stay non-empty with a non-null first entry for the sheet's whole life.
  PF_PARAMETER_ASSERT(classMembers().front() != nullptr);
}

bool LVMConcreteResetPasswordActionProgressViewModel::offersSendPasscode() const {
  // The flag is needed beside the state because a successful send also ends in Succeeded; without
  // it the sheet would offer the passcode a second time. A reset that ends in
  // SucceededWithWarnings offers nothing.
  return !loggingIn_ && state() == LVMActionProgressState::Succeeded;
}

bool LVMConcreteResetPasswordActionProgressViewModel::canClassMemberLogin() const {
  // Reads the three facts that the member observers watch; a further condition here needs its key
  // observed as well, or the button and the hint go stale.
  const auto& member = classMember();
  return member->isOnline() && member->deviceName() && !member->deviceName()->empty() &&
         member->loginState() == LVMLoginWindowLoginState;
}

std::string LVMConcreteResetPasswordActionProgressViewModel::retryButtonTitle() const {
  if (offersSendPasscode())
    return LVMLocalizedString("Send Passcode", "The title of the button that will send the temporary passcode to a "
                                               "student's device so they can reset their password");
  return LVMConcreteActionProgressViewModel::retryButtonTitle();
}

bool LVMConcreteResetPasswordActionProgressViewModel::isRetryButtonEnabled() const {
  if (offersSendPasscode()) return canClassMemberLogin();
  return LVMConcreteActionProgressViewModel::isRetryButtonEnabled();
}

// Return belongs to exactly one button at a time: to the retry button while the passcode is
// offered, to the finish button otherwise.
std::string LVMConcreteResetPasswordActionProgressViewModel::finishButtonKeyEquivalent() const {
  return offersSendPasscode() ? std::string() : std::string("\r");
}

std::string LVMConcreteResetPasswordActionProgressViewModel::retryButtonKeyEquivalent() const {
  return offersSendPasscode() ? std::string("\r") : std::string();
}

void LVMConcreteResetPasswordActionProgressViewModel::resetPasswordOperationDidSucceed() {
  PF_ASSERT_MAIN_THREAD();
  refreshSubstatus();
  // Observers already in place are kept, so one change of the student never refreshes the sheet
  // twice.
  if (!memberObservations_.empty()) return;
  // The callback holds the sheet weakly, so observing the student does not keep a closed sheet
  // alive.
  auto weak = weakAs<LVMConcreteResetPasswordActionProgressViewModel>();
  for (const char* key : {"loginState", "deviceName", "online"})
    memberObservations_.push_back(classMember()->addObserver(key, 0, [weak](const PFKeyValueChange&) {
      if (auto sheet = weak.lock()) sheet->refreshSubstatus();
    }));
}

// Works out the hint afresh on each call: when the student leaves the login window or goes
// offline, the text stays empty and clears the earlier line. A student without a given name gets
// an empty string in its place.
void LVMConcreteResetPasswordActionProgressViewModel::refreshSubstatus() {
  std::string text;
  if (offersSendPasscode() && canClassMemberLogin())
    text = PFFormat(LVMLocalizedString("Send passcode to %@’s Slatex to continue the sign in process",
                                       "Informs teachers that they can send the temporary password to the Slatex "
                                       "belonging to the student who just had their password reset."),
                    classMember()->givenName().value_or(""));
  // The button's enablement follows the same facts.
  keys_.sourceWillChange("@classMember");
  keys_.sourceDidChange("@classMember");
  setSubstatusText(std::move(text));
}

void LVMConcreteResetPasswordActionProgressViewModel::currentOperationDidEnd(const std::shared_ptr<KXTOperation>& operation) {
  // A failed operation changes nothing here: a failed reset starts no observers, and a failed send
  // leaves the password for the next try.
  if (operation->error()) return;
  if (!loggingIn_) {
    // A reset (the first or a retried one) succeeded.
    if (std::dynamic_pointer_cast<LVMAuthenticateAndResetManagedPasswordOperation>(operation))
      resetPasswordOperationDidSucceed();
    return;
  }
  // The device has the password once the send succeeded; a failed send
  // keeps it for Retry.
  if (state() != LVMActionProgressState::Succeeded) return;
  // The contents are wiped before the pointers are dropped, because the request and the reset's
  // result may still be held elsewhere, and releasing them here would not remove the password from
  // them.
  if (passcodeRequest_) passcodeRequest_->setPassword(std::nullopt);
  if (temporaryPassword_) temporaryPassword_->clear();
  passcodeRequest_.reset();
  temporaryPassword_.reset();
}

void LVMConcreteResetPasswordActionProgressViewModel::retry() {
  PF_ASSERT_MAIN_THREAD();
  // Covers a failed reset and a failed send alike; the base then sends the current operation's
  // failed part again.
  if (!offersSendPasscode()) {
    LVMConcreteActionProgressViewModel::retry();
    return;
  }
  // Checked again at the click, since the student may have left the login window since the button
  // was enabled.
  if (!canClassMemberLogin()) return;
  sendPasscode();
}

void LVMConcreteResetPasswordActionProgressViewModel::sendPasscode() {
  // This is a reference to the base's own pointer, which trackOperation replaces below, so the
  // result must be read before that call.
  const auto& reset = operation();
  PF_ASSERT(std::dynamic_pointer_cast<LVMAuthenticateAndResetManagedPasswordOperation>(reset) != nullptr,
            "expected %@, got %@", std::string("LVMAuthenticateAndResetManagedPasswordOperation"),
            reset ? reset->className() : std::string("nothing"));
  // Shares the object with the reset's result rather than copying it, so clearing it later clears
  // the result too.
  temporaryPassword_ = std::dynamic_pointer_cast<LVMTemporaryPassword>(reset->resultObject());
  // The button is the base's flag again from here on.
  keys_.sourceWillChange("@sendPasscode");
  // Set between the two announcements so that observers of the button see its value change from
  // the offer's to the base's flag. It is never set back, so the sheet stays in the sending step.
  loggingIn_ = true;
  keys_.sourceDidChange("@sendPasscode");
  auto request = std::make_shared<MXKPromptUserToChangePasswordRequest>();
  request->setUserIdentifier(classMember()->studentIdentifier());
  if (temporaryPassword_) request->setPassword(temporaryPassword_->password());
  request->setHandlesNotifications(true);
  passcodeRequest_ = request;
  auto batch = requestPerformer()->operationToPerformRequestOnClassMembers(request, classMembers());
  // The hint and the button no longer depend on the student once sending has begun.
  memberObservations_.clear();
  // Followed before it is enqueued, so that nothing the batch reports can come before the sheet
  // knows it as current.
  trackOperation(batch);
  setSubstatusText({});
  requestPerformer()->enqueueOperation(batch);
}

std::string LVMConcreteResetPasswordActionProgressViewModel::description() const {
  // The state appears as its number: a completed send gives "state 2, sending passcode", as the
  // flag stays set.
  return PFFormat("<%@ state %ld%@>", className(), static_cast<long>(state()), loggingIn_ ? ", sending passcode" : "");
}

const LVMObservableKeyTable& LVMConcreteResetPasswordActionProgressViewModel::observableKeys() {
  using Sheet = LVMConcreteResetPasswordActionProgressViewModel;
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Sheet>()
          .key("retryButtonEnabled", &Sheet::isRetryButtonEnabled, {"@classMember", "@sendPasscode"})
          .done("LVMConcreteResetPasswordActionProgressViewModel");
  return table;
}

PFValue LVMConcreteResetPasswordActionProgressViewModel::valueForKey(std::string_view key) const {
  // This class's table is asked first, so "retryButtonEnabled" gets the overriding answer; keys it
  // lacks fall through to the base.
  if (auto value = keys_.valueForKey(key)) return *value;
  return LVMConcreteActionProgressViewModel::valueForKey(key);
}

std::set<std::string> LVMConcreteResetPasswordActionProgressViewModel::keyPathsForValuesAffectingKey(
    std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return LVMConcreteActionProgressViewModel::keyPathsForValuesAffectingKey(key);
}
