/*
 * Makes the stock "OK" button and wraps the alert in a box on request.
 */
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMNewAlertViewModel.h"

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMBox.h"

LVM_LOCALIZED_TABLE("Localizable", {{"OK", "OK"}, {"Cancel", "Cancel"}});

LVMNewAlertViewModel::Button LVMNewAlertViewModel::Button::OK(std::function<void()> selectionHandler) {
  return Button(LVMLocalizedString("OK", "Confirm button title."), Style::defaultStyle, std::move(selectionHandler));
}

// The box shares ownership through shared_from_this, so the alert must already be held by a
// shared_ptr.
std::shared_ptr<LVMBox> LVMNewAlertViewModel::boxed() { return std::make_shared<LVMBox>(shared_from_this()); }
