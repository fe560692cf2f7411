#pragma once
// The text prompt of the older view-model layer as an alert sheet on the
// app's key window: the confirm button (tag 1, the response when it is
// pressed) is enabled as the model says, after the alert is made and after
// every edit; the field is the model's delegate for the current text.

#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteTextFieldAlertViewModel.h"
#include "platform/deskframe/DFAlert.h"
#include "platform/deskframe/DFTextField.h"

// The prompt's field, which answers the model's question for the text typed.
class LDGPromptTextField : public DFTextField, public LVMTextPromptAlertViewModelDelegate {
 public:
  using DFTextField::DFTextField;
  std::optional<std::string> textPromptAlertViewModelWantsCurrentText(const LVMTextPromptAlertViewModel&) override {
    return stringValue();
  }
};

class LDGObservableTextAlert : public DFAlert, public DFTextFieldDelegate {
 public:
  enum : long { confirmButtonTag = 1 };

  explicit LDGObservableTextAlert(std::shared_ptr<LVMTextPromptAlertViewModel> viewModel);
  // Message, informative text and the two buttons, as the model gives them.
  static std::shared_ptr<LDGObservableTextAlert> make(std::shared_ptr<LVMTextPromptAlertViewModel> viewModel);

  const std::shared_ptr<LVMTextPromptAlertViewModel>& viewModel() const { return viewModel_; }
  void updateConfirmButton();
  void controlTextDidChange(DFTextField& field) override;

 private:
  std::shared_ptr<LVMTextPromptAlertViewModel> viewModel_;
};

// Shows the prompt on the key window; without one the prompt is cancelled,
// so its owner hears that it ended.
void ldg_presentTextFieldAlertWithViewModel(const std::shared_ptr<LVMTextPromptAlertViewModel>& viewModel);
