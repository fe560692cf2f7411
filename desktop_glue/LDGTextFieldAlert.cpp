/*
 * Presents the newer alert view model as a sheet on the key window. A text prompt gets its own
 * alert class, which owns the field and reacts to edits; the other kinds use a plain alert with
 * buttons. Buttons are added in the model's order, and completionFor relies on that order to turn
 * the response into the chosen button's action.
 */
#include "desktop_glue/LDGTextFieldAlert.h"

#include "desktop_glue/LDGConstants.h"
#include "platform/deskframe/DFApplication.h"

namespace {
// Returns the new button so that the text alert can link it into its key order and enable or
// disable it later.
std::shared_ptr<DFButton> addModelButton(DFAlert& alert, const LVMNewAlertViewModel::Button& button) {
  auto added = alert.addButtonWithTitle(button.title());
  if (button.style() == LVMNewAlertViewModel::Button::Style::destructive) added->setHasDestructiveAction(true);
  return added;
}

// What the alert's answer runs, per kind; the alert is held weakly.
std::function<void(long)> completionFor(const LVMNewAlertViewModel::Kind& kind, std::weak_ptr<DFAlert> weakAlert) {
  // Picks the completion by the kind's type at compile time. The buttons are copied into the
  // closures, so these do not refer back to the kind once this returns.
  return std::visit(
      [&](const auto& shape) -> std::function<void(long)> {
        using Shape = std::decay_t<decltype(shape)>;
        if constexpr (std::is_same_v<Shape, LVMNewAlertViewModel::ActionSheet>) {
          return [buttons = shape.buttons](long response) {
            // Responses count up from kFirstButtonReturn in the order the buttons were added: the
            // third button answers kFirstButtonReturn + 2, which gives index 2. A response outside
            // the list runs nothing.
            const long index = response - DFAlert::kFirstButtonReturn;
            if (index >= 0 && index < static_cast<long>(buttons.size())) buttons[static_cast<std::size_t>(index)].select();
          };
        } else if constexpr (std::is_same_v<Shape, LVMNewAlertViewModel::Acknowledge>) {
          // There is a single button, so the response does not matter.
          return [button = shape.button](long) { button.select(); };
        } else if constexpr (std::is_same_v<Shape, LVMNewAlertViewModel::Choice>) {
          return [first = shape.first, second = shape.second](long response) {
            // Everything but the first button counts as the second choice.
            if (response == DFAlert::kFirstButtonReturn) first.select();
            else second.select();
          };
        } else {
          return [weakAlert](long response) {
            auto alert = std::dynamic_pointer_cast<LDGTextFieldAlert>(weakAlert.lock());
            // The weak pointer keeps this closure from prolonging the alert's life; once the alert
            // is gone there is no field to read and neither action runs.
            if (!alert) return;
            const auto& model = alert->model();
            if (response == DFAlert::kFirstButtonReturn) {
              // The button's own action runs first, then the handler receives the text as it
              // stands in the field.
              model.confirm.select();
              if (model.confirmTextHandler) model.confirmTextHandler(alert->textField()->stringValue());
            } else {
              model.cancel.select();
            }
          };
        }
      },
      kind);
}
}  // namespace

std::shared_ptr<LDGTextFieldAlert> LDGTextFieldAlert::make(const LVMNewAlertViewModel::TextField& textField) {
  auto alert = std::make_shared<LDGTextFieldAlert>(textField);
  // Kept out of the constructor because setUp needs a shared pointer to the alert for the field's
  // delegate, and none exists until make_shared returns.
  alert->setUp();
  return alert;
}

void LDGTextFieldAlert::setUp() {
  textField_ = std::make_shared<DFTextField>(LDGConstants::textPromptTextFieldRect(), model_.isSecureEntry);
  textField_->setStringValue(model_.initialText);
  textField_->setPlaceholderString(model_.placeholderText);
  textField_->setAlignment(DFTextField::Alignment::natural);
  textField_->setDelegate(sharedAs<LDGTextFieldAlert>());
  // The whole initial text is selected, so typing replaces it.
  textField_->selectText();
  setAccessoryView(textField_);
  window()->setInitialFirstResponder(textField_);
  confirmButton_ = addModelButton(*this, model_.confirm);
  cancelButton_ = addModelButton(*this, model_.cancel);
  layout();
  // Moves the keyboard focus from the field to confirm, and from cancel back to the field.
  textField_->setNextKeyView(confirmButton_);
  cancelButton_->setNextKeyView(textField_);
}

void LDGTextFieldAlert::controlTextDidChange(DFTextField& field) {
  // The cleaned text is written back before validation, so the check sees what the field shows.
  // With a handler that drops spaces, "12 3" becomes "123" and that is what gets validated.
  if (model_.textEditingSanitizationHandler)
    field.setStringValue(model_.textEditingSanitizationHandler(field.stringValue()));
  // Without a validation handler every text is accepted.
  confirmButton_->setEnabled(!model_.textValidationHandler || model_.textValidationHandler(field.stringValue()));
}

void ldg_presentAlertWithViewModel(const std::shared_ptr<LVMNewAlertViewModel>& viewModel) {
  std::shared_ptr<DFAlert> alert;
  if (auto* textField = std::get_if<LVMNewAlertViewModel::TextField>(&viewModel->kind())) {
    alert = LDGTextFieldAlert::make(*textField);
  } else {
    alert = std::make_shared<DFAlert>();
    // Text prompts were handled above, so this chain has no branch for them.
    std::visit(
        [&](const auto& shape) {
          using Shape = std::decay_t<decltype(shape)>;
          if constexpr (std::is_same_v<Shape, LVMNewAlertViewModel::ActionSheet>) {
            // The order must stay that of shape.buttons, since the completion uses the response as
            // an index into the same list.
            for (const auto& button : shape.buttons) addModelButton(*alert, button);
          } else if constexpr (std::is_same_v<Shape, LVMNewAlertViewModel::Acknowledge>) {
            addModelButton(*alert, shape.button);
          } else if constexpr (std::is_same_v<Shape, LVMNewAlertViewModel::Choice>) {
            // Added first so that its response is kFirstButtonReturn, which the completion takes
            // as the first choice.
            addModelButton(*alert, shape.first);
            addModelButton(*alert, shape.second);
          }
        },
        viewModel->kind());
  }
  alert->setMessageText(viewModel->title());
  alert->setInformativeText(viewModel->subtitle());
  auto keyWindow = DFApplication::shared().keyWindow();
  if (!keyWindow) return;
  alert->beginSheetModalForWindow(keyWindow, completionFor(viewModel->kind(), alert));
}
