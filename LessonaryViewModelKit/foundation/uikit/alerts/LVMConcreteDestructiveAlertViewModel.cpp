#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteDestructiveAlertViewModel.h"

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "platform/foundation/PFAssert.h"

LVM_LOCALIZED_TABLE("Localizable", {{"Cancel", "Cancel"}});

LVMConcreteDestructiveAlertViewModel::LVMConcreteDestructiveAlertViewModel(std::shared_ptr<LVMAlertViewModel> alertViewModel,
                                                                           Action destructiveAction, Action cancelAction)
    : alertViewModel_(std::move(alertViewModel)),
      destructiveAction_(std::move(destructiveAction)),
      cancelAction_(std::move(cancelAction)) {
  PF_PARAMETER_ASSERT(alertViewModel_ != nullptr);
}

std::optional<std::string> LVMConcreteDestructiveAlertViewModel::secondButtonTitle() const {
  return LVMLocalizedString("Cancel", "The title of a button that will prevent some kind of destructive action from happening");
}

void LVMConcreteDestructiveAlertViewModel::userDidConfirmAction() {
  if (destructiveAction_) destructiveAction_();
}

void LVMConcreteDestructiveAlertViewModel::userDidCancelAction() {
  if (cancelAction_) cancelAction_();
}

std::shared_ptr<PFObject> LVMConcreteDestructiveAlertViewModel::copyObject() const {
  return std::const_pointer_cast<LVMConcreteDestructiveAlertViewModel>(sharedAs<LVMConcreteDestructiveAlertViewModel>());
}
