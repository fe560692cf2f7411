#pragma once
// The older layer's destructive alert: the texts of the alert it wraps, and
// the destructive action when the teacher confirms, the optional cancel
// action when the teacher cancels. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMDestructiveAlertViewModel.h"
#include "platform/foundation/PFObject.h"

class LVMConcreteDestructiveAlertViewModel : public PFObject, public LVMDestructiveAlertViewModel {
 public:
  using Action = std::function<void()>;

  // The alert and the destructive action are required.
  LVMConcreteDestructiveAlertViewModel(std::shared_ptr<LVMAlertViewModel> alertViewModel, Action destructiveAction,
                                       Action cancelAction = nullptr);

  std::string title() const override { return alert_->title(); }
  std::string subtitle() const override { return alert_->subtitle(); }
  std::string firstButtonTitle() const override { return alert_->firstButtonTitle(); }
  std::optional<std::string> secondButtonTitle() const override { return alert_->secondButtonTitle(); }
  void userDidConfirmAction() override { destructiveAction_(); }
  void userDidCancelAction() override {
    if (cancelAction_) cancelAction_();
  }
  const std::shared_ptr<LVMAlertViewModel>& alertViewModel() const { return alert_; }

  std::shared_ptr<PFObject> copyObject() const override {
    return std::const_pointer_cast<PFObject>(shared_from_this());
  }

 private:
  std::shared_ptr<LVMAlertViewModel> alert_;
  Action destructiveAction_;
  Action cancelAction_;
};
