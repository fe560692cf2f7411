/*
 * Shows a view model's text prompt as an alert sheet and reports the answer back to the model. The
 * alert is the field's delegate, so each edit asks the model again whether confirming is allowed;
 * the field is the model's delegate, so the model can ask for the text. The sheet's response
 * finally becomes either confirm or cancel.
 */
#include "desktop_glue/LDGObservableTextAlert.h"

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "desktop_glue/LDGConstants.h"
#include "platform/deskframe/DFApplication.h"
#include "platform/foundation/PFAssert.h"

LDGObservableTextAlert::LDGObservableTextAlert(std::shared_ptr<LVMTextPromptAlertViewModel> viewModel)
    : viewModel_(std::move(viewModel)) {
  PF_ASSERT(viewModel_ != nullptr, "LDGObservableTextAlert needs a view model");
}

std::shared_ptr<LDGObservableTextAlert> LDGObservableTextAlert::make(
    std::shared_ptr<LVMTextPromptAlertViewModel> viewModel) {
  auto alert = std::make_shared<LDGObservableTextAlert>(std::move(viewModel));
  alert->setMessageText(alert->viewModel_->title());
  alert->setInformativeText(alert->viewModel_->subtitle());
  // The tag serves twice: updateConfirmButton finds the button by it, and the sheet's completion
  // compares the response with it.
  alert->addButtonWithTitle(alert->viewModel_->confirmButtonTitle())->setTag(confirmButtonTag);
  alert->updateConfirmButton();
  alert->addButtonWithTitle(alert->viewModel_->cancelButtonTitle());
  return alert;
}

void LDGObservableTextAlert::updateConfirmButton() {
  for (const auto& button : buttons()) {
    if (button->tag() == confirmButtonTag) {
      button->setEnabled(viewModel_->isConfirmButtonEnabled());
      return;
    }
  }
}

void LDGObservableTextAlert::controlTextDidChange(DFTextField&) { updateConfirmButton(); }

void ldg_presentTextFieldAlertWithViewModel(const std::shared_ptr<LVMTextPromptAlertViewModel>& viewModel) {
  auto alert = LDGObservableTextAlert::make(viewModel);
  auto field = std::make_shared<LDGPromptTextField>(LDGConstants::textPromptTextFieldRect(), viewModel->wantsSecureEntry());
  field->setStringValue(viewModel->initialText());
  field->setPlaceholderString(viewModel->placeholderText());
  field->setAlignment(DFTextField::Alignment::natural);
  field->setDelegate(alert);
  alert->setAccessoryView(field);
  alert->window()->setInitialFirstResponder(field);
  viewModel->setDelegate(field);
  alert->layout();
  // Confirm was added first and cancel last, so these links lead from the field to cancel and from
  // confirm back to the field.
  field->setNextKeyView(alert->buttons().back());
  alert->buttons().front()->setNextKeyView(field);
  // Repeats the update done in make, because only now can the model get the current text from its
  // delegate.
  alert->updateConfirmButton();
  auto keyWindow = DFApplication::shared().keyWindow();
  if (!keyWindow) {
    mxk_lessonaryGeneral().error("No key window to show a text prompt on; the prompt is cancelled");
    viewModel->cancel();
    return;
  }
  // The completion holds the model strongly until the sheet is answered. Any response other than
  // the confirm tag cancels.
  alert->beginSheetModalForWindow(keyWindow, [viewModel](long response) {
    if (response == LDGObservableTextAlert::confirmButtonTag) viewModel->confirm();
    else viewModel->cancel();
  });
}
