#pragma once
// Two fixed alerts of a class: quitting the app while a class runs, and
// deleting a student group (shown wrapped in a destructive alert). Their
// texts are looked up at each read. Main thread.

#include <memory>
#include <optional>
#include <string>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMDestructiveAlertViewModel.h"
#include "platform/foundation/PFObject.h"

class LVMConcreteEndClassSessionAlertViewModel : public PFObject, public LVMAlertViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  std::string title() const override;
  std::string subtitle() const override;
  std::string firstButtonTitle() const override;
  std::optional<std::string> secondButtonTitle() const override;
  std::shared_ptr<PFObject> copyObject() const override {
    return std::make_shared<LVMConcreteEndClassSessionAlertViewModel>();
  }
};

class LVMConcreteDeleteGroupAlertViewModel : public PFObject, public LVMAlertViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  explicit LVMConcreteDeleteGroupAlertViewModel(std::string groupName) : groupName_(std::move(groupName)) {}
  std::string title() const override;
  std::string subtitle() const override;
  std::string firstButtonTitle() const override;
  std::optional<std::string> secondButtonTitle() const override;
  std::shared_ptr<PFObject> copyObject() const override {
    return std::make_shared<LVMConcreteDeleteGroupAlertViewModel>(groupName_);
  }
  const std::string& groupName() const { return groupName_; }

 private:
  std::string groupName_;
};
