#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteDestructiveAlertViewModel.h"

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "platform/foundation/PFAssert.h"

LVMConcreteDestructiveAlertViewModel::LVMConcreteDestructiveAlertViewModel(std::shared_ptr<LVMAlertViewModel> alert,
                                                                           Action destructiveAction,
                                                                           Action cancelAction)
    : alert_(std::move(alert)), destructiveAction_(std::move(destructiveAction)), cancelAction_(std::move(cancelAction)) {
  PF_PARAMETER_ASSERT(alert_ != nullptr);
}

std::optional<std::string> LVMConcreteDestructiveAlertViewModel::secondButtonTitle() const {
  return LVMLocalizedString("Cancel", "The title of a button that will prevent some kind of destructive action from happening");
}

// The actions run from copies: an action commonly lets go of the alert
// (its owner clears it), which would destroy the action while it runs.
void LVMConcreteDestructiveAlertViewModel::userDidConfirmAction() {
  if (Action action = destructiveAction_) action();
}

void LVMConcreteDestructiveAlertViewModel::userDidCancelAction() {
  if (Action action = cancelAction_) action();
}
