/*
 * Checks the wrapped alert at construction and supplies the wrapper's own second button title.
 */
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteDestructiveAlertViewModel.h"

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "platform/foundation/PFAssert.h"

LVM_LOCALIZED_TABLE("Localizable", {{"Cancel", "Cancel"}});

LVMConcreteDestructiveAlertViewModel::LVMConcreteDestructiveAlertViewModel(
    std::shared_ptr<LVMAlertViewModel> alertViewModel, Action destructiveAction, Action cancelAction)
    : alert_(std::move(alertViewModel)),
      destructiveAction_(std::move(destructiveAction)),
      cancelAction_(std::move(cancelAction)) {
  // Tests the member, as the parameter has been moved from; title() and the other forwarding reads
  // dereference alert_ unchecked.
  PF_PARAMETER_ASSERT(alert_ != nullptr);
}

std::optional<std::string> LVMConcreteDestructiveAlertViewModel::secondButtonTitle() const {
  // Always a value, so the wrapped alert's own second title is not used.
  return LVMLocalizedString("Cancel", "The title of a button that will prevent some kind of destructive action from happening");
}
