#pragma once
// An alert that asks before something is destroyed: the title, subtitle and
// confirming button of the alert it wraps, and "Cancel" as its second
// button. Confirming runs the destructive action, cancelling the cancel
// action (either may be empty). Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMDestructiveAlertViewModel.h"
#include "platform/foundation/PFObject.h"

class LVMConcreteDestructiveAlertViewModel : public PFObject, public LVMDestructiveAlertViewModel {
 public:
  using Action = std::function<void()>;

  LVMConcreteDestructiveAlertViewModel(std::shared_ptr<LVMAlertViewModel> alertViewModel, Action destructiveAction,
                                       Action cancelAction = nullptr);
  std::string className() const override { return "LVMConcreteDestructiveAlertViewModel"; }

  const std::shared_ptr<LVMAlertViewModel>& alertViewModel() const { return alertViewModel_; }
  std::string title() const override { return alertViewModel_->title(); }
  std::string subtitle() const override { return alertViewModel_->subtitle(); }
  std::string firstButtonTitle() const override { return alertViewModel_->firstButtonTitle(); }
  std::optional<std::string> secondButtonTitle() const override;
  void userDidConfirmAction() override;
  void userDidCancelAction() override;
  std::shared_ptr<PFObject> copyObject() const override;

 private:
  std::shared_ptr<LVMAlertViewModel> alertViewModel_;
  Action destructiveAction_;
  Action cancelAction_;
};
