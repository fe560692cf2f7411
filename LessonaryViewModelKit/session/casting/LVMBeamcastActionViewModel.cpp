/*
 * Links the steps of casting one member's screen: the action hands out operations, the progress
 * sheet follows one and prepares the next on Retry, and the prompt collects the receiver's code or
 * password. The code delegate passes from the action to its operations, and from a failed
 * operation to its retry. The sheet makes itself the notification delegate of its first operation
 * and of each retry.
 */
#include "LessonaryViewModelKit/session/casting/LVMBeamcastActionViewModel.h"

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "platform/foundation/PFAssert.h"

// The curly quotation marks are part of the keys, so a lookup written with straight ones would not
// match.
LVM_LOCALIZED_TABLE("Localizable", {{"Beamcast", "Beamcast"},
                                    {"Beamcast Code", "Beamcast Code"},
                                    {"Beamcast Password", "Beamcast Password"},
                                    {"Enter the onscreen code for “%@”", "Enter the onscreen code for “%@”"},
                                    {"Enter the password for “%@”", "Enter the password for “%@”"},
                                    {"code", "code"},
                                    {"password", "password"},
                                    {"OK", "OK"}});

LVMConcreteBeamcastActionViewModel::LVMConcreteBeamcastActionViewModel(
    MXKClassMemberRef classMember, std::shared_ptr<MXKCourse> course, LVMBeamcastRouteViewModelRef route,
    std::shared_ptr<MXKRequestPerformingProtocol> operationProvider)
    : LVMConcreteActionViewModel(std::move(course), {classMember}),
      classMember_(std::move(classMember)),
      selectedRoute_(std::move(route)),
      operationProvider_(std::move(operationProvider)) {
  // The field is tested because the parameter has been moved from by now. The base class is built
  // before the fields, so it took its copy of the pointer ahead of that move.
  PF_PARAMETER_ASSERT(classMember_ != nullptr);
}

std::string LVMConcreteBeamcastActionViewModel::title() const {
  return LVMLocalizedString("Beamcast", "Title of Beamcast action progress sheet");
}

std::shared_ptr<KXTOperation> LVMConcreteBeamcastActionViewModel::operation() {
  auto operation = std::make_shared<LVMBeamcastOperation>(classMember_, selectedRoute_, operationProvider_);
  // The operation gets the delegate that the action has at this call; setDelegate on the action
  // afterwards does not reach operations already handed out.
  operation->setDelegate(delegate_);
  return operation;
}

std::shared_ptr<LVMActionViewModel> LVMConcreteBeamcastActionViewModel::viewModelFilteredToPlatform(
    std::int64_t devicePlatform) const {
  if (static_cast<std::int64_t>(classMember_->platform()) != devicePlatform) return nullptr;
  // The same object is returned, not a copy, and the const cast is needed because this method is
  // const while its result is not.
  return std::const_pointer_cast<LVMConcreteBeamcastActionViewModel>(sharedAs<LVMConcreteBeamcastActionViewModel>());
}

std::shared_ptr<LVMActionViewModel> LVMConcreteBeamcastActionViewModel::copyWithClassMembers(
    std::vector<MXKClassMemberRef> members) const {
  // A cast has one source, so only the first member is used: given three, the copy casts the first
  // and drops the other two. With none there is nothing to cast and the result is null.
  if (members.empty()) return nullptr;
  auto copy = std::make_shared<LVMConcreteBeamcastActionViewModel>(members.front(), course(), selectedRoute_,
                                                                   operationProvider_);
  // The delegate is not a constructor argument, so without this line the copy's operations would
  // have no one to ask for the code.
  copy->setDelegate(delegate_);
  return copy;
}

// ---------------------------------------------------------------------------
// The sheet

std::shared_ptr<LVMConcreteBeamcastActionProgressViewModel> LVMConcreteBeamcastActionProgressViewModel::make(
    std::string title, std::shared_ptr<LVMBeamcastOperation> operation,
    std::shared_ptr<MXKRequestPerformingProtocol> requestPerformer, std::shared_ptr<MXKCourse> course) {
  PF_PARAMETER_ASSERT(operation != nullptr);
  auto member = operation->classMember();
  auto sheet = std::make_shared<LVMConcreteBeamcastActionProgressViewModel>(
      std::move(title), operation, true, std::move(requestPerformer), std::vector<MXKClassMemberRef>{member},
      std::move(course));
  // This needs the finished shared pointer, so it cannot be done in the constructor. It comes
  // before start() so that the sheet misses no notification sent from then on.
  operation->setNotificationDelegate(std::static_pointer_cast<KXTTaskOperationNotificationDelegate>(sheet));
  sheet->start();
  return sheet;
}

std::shared_ptr<KXTOperation> LVMConcreteBeamcastActionProgressViewModel::retryableOperationForFailedOperation(
    const std::shared_ptr<KXTOperation>& failed) {
  auto failedCast = std::dynamic_pointer_cast<LVMBeamcastOperation>(failed);
  PF_ASSERT(failedCast != nullptr, "expected %@, got %@", std::string("LVMBeamcastOperation"), failed->className());
  // The base class makes the new operation. Its result is then checked to be a cast as well, since
  // the two delegates set below belong to that type.
  auto next = LVMConcreteActionProgressViewModel::retryableOperationForFailedOperation(failed);
  auto retry = std::dynamic_pointer_cast<LVMBeamcastOperation>(next);
  PF_ASSERT(retry != nullptr, "expected %@, got %@", std::string("LVMBeamcastOperation"),
            next ? next->className() : std::string("nil"));
  // The sheet has no field for the code delegate, so the failed operation is where it is taken
  // from. Without it the retry could not ask for a code.
  retry->setDelegate(failedCast->delegate());
  retry->setNotificationDelegate(std::static_pointer_cast<KXTTaskOperationNotificationDelegate>(
      sharedAs<LVMConcreteBeamcastActionProgressViewModel>()));
  return retry;
}

// ---------------------------------------------------------------------------
// The code prompt

LVMConcreteBeamcastPasswordAlertViewModel::LVMConcreteBeamcastPasswordAlertViewModel(
    LVMBeamcastRouteViewModelRef route, LVMBeamcastPasswordHandler passwordHandler)
    : route_(std::move(route)), passwordHandler_(std::move(passwordHandler)) {
  PF_PARAMETER_ASSERT(route_ != nullptr);
  // For a receiver titled "Room 4" that shows a code, the message is: Enter the onscreen code for
  // “Room 4”. Other receivers get the password wording. The choice is made once, and the texts
  // stay as they are even if the route changes later.
  if (route_->requiresOnScreenCode()) {
    title_ = LVMLocalizedString("Beamcast Code", "Beamcast code entry alert title");
    subtitle_ = PFFormat(LVMLocalizedString("Enter the onscreen code for “%@”",
                                            "Beamcast code entry alert message. %@ is the name of the Beamcast destination."),
                         route_->title());
    placeholderText_ = LVMLocalizedString("code", "Beamcast code entry field placeholder text");
  } else {
    title_ = LVMLocalizedString("Beamcast Password", "Beamcast password entry alert title");
    subtitle_ = PFFormat(LVMLocalizedString("Enter the password for “%@”",
                                            "Beamcast password entry alert message. %@ is the name of the Beamcast destination."),
                         route_->title());
    placeholderText_ = LVMLocalizedString("password", "Beamcast password entry field placeholder text");
  }
}

std::string LVMConcreteBeamcastPasswordAlertViewModel::confirmButtonTitle() const {
  return LVMLocalizedString("OK", "Title of Beamcast password prompt confirmation button");
}
std::string LVMConcreteBeamcastPasswordAlertViewModel::cancelButtonTitle() const {
  return LVMLocalizedString("Cancel", "Title of Beamcast password prompt cancellation button");
}

void LVMConcreteBeamcastPasswordAlertViewModel::confirm() {
  // The handler is taken out and the field cleared before the call, since a move alone need not
  // leave it empty. A second confirm() or cancel(), even one made from inside the handler, then
  // finds nothing to call, and isAnswered() is already true.
  auto handler = std::move(passwordHandler_);
  passwordHandler_ = nullptr;
  if (!handler) return;
  std::optional<std::string> text;
  if (auto delegate = delegate_.lock()) text = delegate->textPromptAlertViewModelWantsCurrentText(*this);
  // If the delegate is gone or has no text, the handler gets "" with false, which still counts as
  // a confirmation and not as a cancellation.
  handler(text.value_or(""), false);
}

void LVMConcreteBeamcastPasswordAlertViewModel::cancel() {
  // Takes the handler in the same way as confirm(), so whichever runs first gives the only answer.
  // The missing text and true tell the handler that the prompt was cancelled.
  auto handler = std::move(passwordHandler_);
  passwordHandler_ = nullptr;
  if (handler) handler(std::nullopt, true);
}
