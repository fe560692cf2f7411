#pragma once
// A confirmation around another alert's texts: its title, subtitle and first
// (destructive) button, and always "Cancel" as the second button. Confirming
// runs the destructive action, cancelling the cancel action (none: nothing).
// Its copy is itself. Main thread.

#include <functional>
#include <memory>

#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMDestructiveAlertViewModel.h"
#include "platform/foundation/PFObject.h"

class LVMConcreteDestructiveAlertViewModel : public PFObject, public LVMDestructiveAlertViewModel {
 public:
  using Action = std::function<void()>;

  // The alert is required.
  LVMConcreteDestructiveAlertViewModel(std::shared_ptr<LVMAlertViewModel> alert, Action destructiveAction,
                                       Action cancelAction = nullptr);

  std::string title() const override { return alert_->title(); }
  std::string subtitle() const override { return alert_->subtitle(); }
  std::string firstButtonTitle() const override { return alert_->firstButtonTitle(); }
  std::optional<std::string> secondButtonTitle() const override;
  void userDidConfirmAction() override;
  void userDidCancelAction() override;
  const std::shared_ptr<LVMAlertViewModel>& alertViewModel() const { return alert_; }

  std::shared_ptr<PFObject> copyObject() const override { return std::const_pointer_cast<PFObject>(shared_from_this()); }

 private:
  std::shared_ptr<LVMAlertViewModel> alert_;
  Action destructiveAction_;
  Action cancelAction_;
};
