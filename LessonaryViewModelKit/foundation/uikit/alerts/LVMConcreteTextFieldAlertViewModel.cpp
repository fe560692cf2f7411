/*
 * Takes a text prompt from creation to its outcome. confirm, cancel and the destructor each look
 * at invalidated_ first; confirm and cancel then copy their completion, call invalidate, and only
 * after that run the copy. The typed text is not stored here: currentText asks the delegate for it
 * each time.
 */
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteTextFieldAlertViewModel.h"

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"

LVMConcreteTextFieldAlertViewModel::LVMConcreteTextFieldAlertViewModel(
    std::string title, std::string subtitle, std::string placeholder, std::string initialText, bool wantsSecureEntry,
    bool shouldSelectTextByDefault, ConfirmEnabledBlock confirmEnabledBlock, SuccessCompletion successCompletion,
    FailureCompletion failureCompletion)
    : wantsSecureEntry_(wantsSecureEntry),
      shouldSelectTextByDefault_(shouldSelectTextByDefault),
      title_(std::move(title)),
      subtitle_(std::move(subtitle)),
      placeholderText_(std::move(placeholder)),
      initialText_(std::move(initialText)),
      confirmEnabledBlock_(std::move(confirmEnabledBlock)),
      successCompletion_(std::move(successCompletion)),
      failureCompletion_(std::move(failureCompletion)) {
  // isConfirmButtonEnabled calls the block without a test. Both completions may be empty, and are
  // tested where they are used.
  PF_PARAMETER_ASSERT(confirmEnabledBlock_ != nullptr);
}

LVMConcreteTextFieldAlertViewModel::LVMConcreteTextFieldAlertViewModel(std::string title, std::string subtitle,
                                                                       std::string placeholder,
                                                                       std::string initialText,
                                                                       SuccessCompletion successCompletion,
                                                                       FailureCompletion failureCompletion)
    : LVMConcreteTextFieldAlertViewModel(std::move(title), std::move(subtitle), std::move(placeholder),
                                         std::move(initialText), false, false,
                                         [](const std::string&) { return true; }, std::move(successCompletion),
                                         std::move(failureCompletion)) {}

LVMConcreteTextFieldAlertViewModel::~LVMConcreteTextFieldAlertViewModel() {
  // An unanswered prompt is a cancelled one. Its completion is the caller's
  // code, which may reach for the prompt or its owner while they are being
  // torn down: it runs from the main run loop once this destructor is done.
  if (invalidated_ || !failureCompletion_) return;
  // Moved into the run loop's block, so the call does not depend on a member that is about to be
  // destroyed.
  PFRunLoop::main().performBlock(std::move(failureCompletion_));
}

std::string LVMConcreteTextFieldAlertViewModel::confirmButtonTitle() const {
  return LVMLocalizedString("OK", "Button title to acknowledge error alerts");
}

std::string LVMConcreteTextFieldAlertViewModel::cancelButtonTitle() const {
  return LVMLocalizedString("Cancel", "Default cancel button title");
}

std::string LVMConcreteTextFieldAlertViewModel::currentText() const {
  // The local shared_ptr keeps the delegate alive through the call. A delegate that is gone and
  // one that answers nothing both give the empty string.
  auto delegate = this->delegate();
  if (!delegate) return std::string();
  return delegate->textPromptAlertViewModelWantsCurrentText(*this).value_or(std::string());
}

// With no delegate, a rule such as "text is not empty" gets "" and answers false.
bool LVMConcreteTextFieldAlertViewModel::isConfirmButtonEnabled() const { return confirmEnabledBlock_(currentText()); }

void LVMConcreteTextFieldAlertViewModel::confirm() {
  if (invalidated_) return;
  // Copied because invalidate clears the member.
  SuccessCompletion completion = successCompletion_;
  // Read before invalidate, while the prompt still counts as pending, and skipped when no
  // completion would receive it.
  const std::string text = completion ? currentText() : std::string();
  // Finished before the completion runs, so an answer from inside it is
  // ignored rather than reported twice.
  invalidate();
  if (completion) completion(text);
}

void LVMConcreteTextFieldAlertViewModel::cancel() {
  if (invalidated_) return;
  // The same order as in confirm: copy, finish, then call. A second cancel, or the destructor,
  // then finds invalidated_ set and reports nothing.
  FailureCompletion completion = failureCompletion_;
  invalidate();
  if (completion) completion();
}

void LVMConcreteTextFieldAlertViewModel::invalidate() {
  if (invalidated_) return;
  invalidated_ = true;
  // Dropping both lets go of whatever they captured now, even if the prompt itself lives on.
  successCompletion_ = nullptr;
  failureCompletion_ = nullptr;
}
