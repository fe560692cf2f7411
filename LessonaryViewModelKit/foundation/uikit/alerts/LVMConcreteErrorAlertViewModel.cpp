/*
 * Checks the handler at construction and looks up the button title.
 */
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteErrorAlertViewModel.h"

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "platform/foundation/PFAssert.h"

LVMConcreteErrorAlertViewModel::LVMConcreteErrorAlertViewModel(std::string title, std::string subtitle,
                                                               Handler acknowledgeHandler)
    : title_(std::move(title)), subtitle_(std::move(subtitle)), acknowledgeHandler_(std::move(acknowledgeHandler)) {
  // acknowledge() calls its copy of the handler without a test, so an empty one must be caught
  // here, on the member the parameter was moved into.
  PF_PARAMETER_ASSERT(acknowledgeHandler_ != nullptr);
}

std::string LVMConcreteErrorAlertViewModel::acknowledgeButtonTitle() const {
  return LVMLocalizedString("OK", "Button title to acknowledge error alerts");
}
