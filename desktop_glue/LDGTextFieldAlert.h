#pragma once
// The newer alert model as an alert sheet on the app's key window (nothing
// is shown, and no handler runs, without one): an action sheet's buttons
// answer 1000 upwards in order, an acknowledgement runs its button for any
// answer, a choice runs the first button for 1000 and the second for any
// other, and a text prompt (LDGTextFieldAlert) runs confirm and then the
// confirm-text handler for 1000, cancel otherwise.

#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMNewAlertViewModel.h"
#include "platform/deskframe/DFAlert.h"
#include "platform/deskframe/DFTextField.h"

class LDGTextFieldAlert : public DFAlert, public DFTextFieldDelegate {
 public:
  // Makes the field and the two buttons; the confirm button starts enabled
  // whatever the initial text (validation runs from the first edit on).
  static std::shared_ptr<LDGTextFieldAlert> make(const LVMNewAlertViewModel::TextField& textField);
  explicit LDGTextFieldAlert(LVMNewAlertViewModel::TextField textField) : model_(std::move(textField)) {}

  const LVMNewAlertViewModel::TextField& model() const { return model_; }
  const std::shared_ptr<DFTextField>& textField() const { return textField_; }
  const std::shared_ptr<DFButton>& confirmButton() const { return confirmButton_; }
  const std::shared_ptr<DFButton>& cancelButton() const { return cancelButton_; }
  // Sanitises the text when asked to, then enables confirm as validation says.
  void controlTextDidChange(DFTextField& field) override;

 private:
  void setUp();

  LVMNewAlertViewModel::TextField model_;
  std::shared_ptr<DFTextField> textField_;
  std::shared_ptr<DFButton> confirmButton_;
  std::shared_ptr<DFButton> cancelButton_;
};

void ldg_presentAlertWithViewModel(const std::shared_ptr<LVMNewAlertViewModel>& viewModel);
