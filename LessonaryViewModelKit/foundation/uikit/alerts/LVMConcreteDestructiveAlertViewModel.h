#pragma once
// The older layer's destructive alert: the title, subtitle and destructive
// first button of the alert it wraps (read at each call), its own "Cancel"
// as the second button, and the actions for both answers. Either action may
// be missing (that answer then does nothing); each answer runs its action
// again every time. A copy is a new wrapper around the same alert and
// actions. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMDestructiveAlertViewModel.h"
#include "platform/foundation/PFObject.h"

class LVMConcreteDestructiveAlertViewModel : public PFObject, public LVMDestructiveAlertViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  using Action = std::function<void()>;

  // The alert is required.
  LVMConcreteDestructiveAlertViewModel(std::shared_ptr<LVMAlertViewModel> alertViewModel, Action destructiveAction,
                                       Action cancelAction = nullptr);

  std::string title() const override { return alert_->title(); }
  std::string subtitle() const override { return alert_->subtitle(); }
  std::string firstButtonTitle() const override { return alert_->firstButtonTitle(); }
  std::optional<std::string> secondButtonTitle() const override;
  void userDidConfirmAction() override {
    if (destructiveAction_) destructiveAction_();
  }
  void userDidCancelAction() override {
    if (cancelAction_) cancelAction_();
  }
  const std::shared_ptr<LVMAlertViewModel>& alertViewModel() const { return alert_; }

  std::shared_ptr<PFObject> copyObject() const override {
    return std::make_shared<LVMConcreteDestructiveAlertViewModel>(alert_, destructiveAction_, cancelAction_);
  }

 private:
  std::shared_ptr<LVMAlertViewModel> alert_;
  Action destructiveAction_;
  Action cancelAction_;
};
