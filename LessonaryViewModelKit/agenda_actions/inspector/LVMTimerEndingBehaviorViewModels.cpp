/*
 * Turns a numeric ending behaviour into the texts, icons and options that the base view models are
 * built from. Free functions prepare complete option structs, because the bases take them in their
 * constructors, before any member of the derived class exists. The texts are shared by the row and
 * the menu, so both word a behaviour the same way.
 */
#include "LessonaryViewModelKit/agenda_actions/inspector/LVMTimerEndingBehaviorViewModels.h"

#include <string>

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuSectionViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMOncePerProcess.h"
#include "MentorixKit/agenda_model/MXKAgendaItem.h"

LVM_LOCALIZED_TABLE("Localizable", {{"When Ends", "When Ends"}, {"Alert", "Alert"}, {"Do Nothing", "Do Nothing"}});

namespace {

const std::string& whenEndsText() {
  // A function-local static, so the lookup waits for the first use and the returned reference
  // stays valid after the call.
  static LVMOncePerProcess<std::string> text(
      [] { return LVMLocalizedString("When Ends", "Instruct user what to do when an agenda item ends."); });
  return text.value();
}

const std::string& behaviorText(std::uint64_t endingBehavior) {
  static LVMOncePerProcess<std::string> alert(
      [] { return LVMLocalizedString("Alert", "Indicate to user that an alert will sound."); });
  static LVMOncePerProcess<std::string> nothing(
      [] { return LVMLocalizedString("Do Nothing", "Timer description.  The opposite of 'Alert' is 'Do Nothing'."); });
  // The test is against None and not against Alert, so an unknown value falls to the alert text.
  return endingBehavior == MXKAgendaItemEndingBehaviorNone ? nothing.value() : alert.value();
}

LVMSecondaryMenuItemViewModel::Options endingRowOptions(bool isSelected, std::uint64_t endingBehavior) {
  using Item = LVMSecondaryMenuItemViewModel;
  // The same test as in behaviorText, so icon and text agree: None gets the struck-out bell, all
  // else the plain bell.
  const bool silent = endingBehavior == MXKAgendaItemEndingBehaviorNone;
  auto image = std::make_shared<Item::MenuImage>(
      Item::IconSource{std::make_shared<Item::SystemIcon>(silent ? "bell.slash" : "bell")}, Item::Position::leading,
      Item::Color::defaultColor);
  Item::Options options;
  options.image = std::move(image);
  options.description = behaviorText(endingBehavior);
  options.isSelected = isSelected;
  return options;
}

// Builds both rows anew for the given behaviour and marks each by equality. With None, the second
// row is selected and the first is not; with a value that is neither constant, no row is selected
// although the inspector row reads "Alert".
LVMSecondaryMenuViewModel::Options endingMenuOptions(std::uint64_t endingBehavior) {
  LVMSecondaryMenuViewModel::Sections sections{std::make_shared<LVMSecondaryMenuSectionViewModel>(
      std::nullopt,
      LVMSecondaryMenuSectionViewModel::Items{
          std::make_shared<LVMTimerEndingBehaviorSecondaryMenuItemViewModel>(
              endingBehavior == MXKAgendaItemEndingBehaviorAlert, MXKAgendaItemEndingBehaviorAlert),
          std::make_shared<LVMTimerEndingBehaviorSecondaryMenuItemViewModel>(
              endingBehavior == MXKAgendaItemEndingBehaviorNone, MXKAgendaItemEndingBehaviorNone)})};
  LVMSecondaryMenuViewModel::Options options;
  options.sections = std::move(sections);
  options.type = LVMSecondaryMenuViewModel::SecondaryMenuType::popover;
  options.style = LVMSecondaryMenuViewModel::Style::plain;
  options.isCheckable = true;
  options.disableScrollIfContentFitsPopover = true;
  return options;
}

}  // namespace

LVMTimerEndingBehaviorViewModel::LVMTimerEndingBehaviorViewModel(std::uint64_t endingBehavior)
    : LVMNavigableDetailViewModel(whenEndsText(), behaviorText(endingBehavior), std::nullopt, std::nullopt, nullptr) {}

// The row keeps the raw behaviour beside its text, so whoever handles the choice reads
// endingBehavior() and need not compare localized words.
LVMTimerEndingBehaviorSecondaryMenuItemViewModel::LVMTimerEndingBehaviorSecondaryMenuItemViewModel(
    bool isSelected, std::uint64_t endingBehavior)
    : LVMSecondaryMenuItemViewModel(endingRowOptions(isSelected, endingBehavior)), endingBehavior_(endingBehavior) {}

LVMTimerEndingBehaviorSecondaryMenuViewModel::LVMTimerEndingBehaviorSecondaryMenuViewModel(
    std::uint64_t endingBehavior)
    : LVMSecondaryMenuViewModel(endingMenuOptions(endingBehavior)) {}
