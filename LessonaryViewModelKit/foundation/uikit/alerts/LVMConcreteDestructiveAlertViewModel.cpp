#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteDestructiveAlertViewModel.h"

#include "platform/foundation/PFAssert.h"

LVMConcreteDestructiveAlertViewModel::LVMConcreteDestructiveAlertViewModel(
    std::shared_ptr<LVMAlertViewModel> alertViewModel, Action destructiveAction, Action cancelAction)
    : alert_(std::move(alertViewModel)),
      destructiveAction_(std::move(destructiveAction)),
      cancelAction_(std::move(cancelAction)) {
  PF_PARAMETER_ASSERT(alert_ != nullptr);
  PF_PARAMETER_ASSERT(destructiveAction_ != nullptr);
}
