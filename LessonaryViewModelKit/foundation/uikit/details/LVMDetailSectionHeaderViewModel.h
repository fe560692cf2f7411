/*
 * Holds the values a section's header row is drawn from; its identity comes from
 * LVMDetailViewModel. All but the slim padding flag are fixed by the constructor, and a tap goes
 * through rightButtonTapped() to the stored handler.
 */
#pragma once
// The header row of a detail section: a title, or nothing at all, and an
// optional button at its trailing end.

#include <functional>
#include <optional>
#include <string>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/details/LVMDetailViewModel.h"

class LVMDetailSectionHeaderViewModel : public LVMDetailViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set before it is shown; the screen publishes a new row on a change");

 public:
  // isEmpty is stored as given and not worked out from the title. LVMDetailsSectionViewModel
  // passes true, three times nullopt and a null handler to get its placeholder header.
  LVMDetailSectionHeaderViewModel(bool isEmpty, std::optional<std::string> title,
                                  std::optional<std::string> rightButtonIcon,
                                  std::optional<std::string> rightButtonAccessibilityLabel,
                                  std::function<void()> rightButtonSelectionHandler)
      : isEmpty_(isEmpty),
        title_(std::move(title)),
        rightButtonIcon_(std::move(rightButtonIcon)),
        rightButtonAccessibilityLabel_(std::move(rightButtonAccessibilityLabel)),
        rightButtonSelectionHandler_(std::move(rightButtonSelectionHandler)) {}

  bool isEmpty() const { return isEmpty_; }
  const std::optional<std::string>& title() const { return title_; }
  // A symbol name.
  const std::optional<std::string>& rightButtonIcon() const { return rightButtonIcon_; }
  const std::optional<std::string>& rightButtonAccessibilityLabel() const { return rightButtonAccessibilityLabel_; }
  // Can be empty, and calling an empty std::function throws std::bad_function_call;
  // rightButtonTapped() makes that check.
  const std::function<void()>& rightButtonSelectionHandler() const { return rightButtonSelectionHandler_; }
  virtual bool displaySlimTopPaddingOnDeskon() const { return displaySlimTopPaddingOnDeskon_; }
  // Only stores the value and notifies nobody, so set it before the row is shown.
  virtual void setDisplaySlimTopPaddingOnDeskon(bool value) { displaySlimTopPaddingOnDeskon_ = value; }

  virtual void rightButtonTapped() {
    // The icon is not consulted: a handler given without an icon still runs.
    if (rightButtonSelectionHandler_) rightButtonSelectionHandler_();
  }

 private:
  bool isEmpty_;
  std::optional<std::string> title_;
  std::optional<std::string> rightButtonIcon_;
  std::optional<std::string> rightButtonAccessibilityLabel_;
  std::function<void()> rightButtonSelectionHandler_;
  bool displaySlimTopPaddingOnDeskon_ = false;
};
