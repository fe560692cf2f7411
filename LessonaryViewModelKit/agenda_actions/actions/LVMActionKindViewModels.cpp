/*
 * Turns action kinds, given as numbers, into the rows and the menu from which a teacher picks one.
 * Symbol and noun come from the properties of the kind, so nothing here names a kind in words.
 * Each menu row keeps its number, which LVMAgendaActionViewModel reads back when the row is
 * chosen. The same kinds are offered whether or not an action exists; only the title tells the two
 * cases apart.
 */
#include "LessonaryViewModelKit/agenda_actions/actions/LVMActionKindViewModels.h"

#include <vector>

#include "LessonaryViewModelKit/agenda_actions/properties/MXKAgendaActionTypeLVMAdditions.h"
#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuSectionViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMOncePerProcess.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"
#include "MentorixKit/client/MXKConcreteAllCoursesController.h"

// "Add Action" serves two calls, the row text and the menu title, which differ only in their
// translator's note.
LVM_LOCALIZED_TABLE("Localizable", {{"Action", "Action"}, {"Add Action", "Add Action"}, {"Actions", "Actions"}});

namespace {

const std::string& actionRowText() {
  static LVMOncePerProcess<std::string> text(
      [] { return LVMLocalizedString("Action", "An action that can be performed on an agenda item."); });
  return text.value();
}

const std::string& addActionRowText() {
  static LVMOncePerProcess<std::string> text(
      [] { return LVMLocalizedString("Add Action", "Add an action to the selected agenda item."); });
  return text.value();
}

const std::string& actionsMenuTitle() {
  static LVMOncePerProcess<std::string> text(
      [] { return LVMLocalizedString("Actions", "Title for menu of the actions that can be assigned to an agenda item."); });
  return text.value();
}

const std::string& addActionMenuTitle() {
  static LVMOncePerProcess<std::string> text(
      [] { return LVMLocalizedString("Add Action", "Title for menu to add an action to an agenda item."); });
  return text.value();
}

using Item = LVMSecondaryMenuItemViewModel;
using Rows = std::vector<std::shared_ptr<Item>>;

// The properties are dereferenced directly, so type must be a kind for which
// lvm_actionProperties() has an entry.
Item::Options kindRowOptions(std::uint64_t type) {
  const auto properties = lvm_actionProperties(type);
  Item::Options options;
  options.image = std::make_shared<Item::MenuImage>(
      Item::IconSource{std::make_shared<Item::SystemIcon>(properties->systemImageName())}, Item::Position::leading,
      Item::Color::defaultColor);
  options.description = properties->nounForm();
  // The three kinds whose target is chosen in a further menu.
  const bool navigable = type == MXKAgendaActionTypeOpenApp || type == MXKAgendaActionTypeNavigate ||
                         type == MXKAgendaActionTypeShare;
  // Must agree with kindMenuItemSelected() in LVMAgendaActionViewModel: the kinds marked navigable
  // here are those that it does not turn into an action at once.
  options.style = navigable ? Item::Style::navigable : Item::Style::standard;
  return options;
}

// The action may be null. It decides the title alone; the row of its current kind is not marked.
LVMSecondaryMenuViewModel::Options kindMenuOptions(const MXKAgendaActionRef& action) {
  const bool managed = LVM::WB()->coursesController()->isVSM();
  auto row = [](std::uint64_t type) -> std::shared_ptr<Item> {
    return std::make_shared<LVMActionTypeSecondaryMenuItemViewModel>(type);
  };
  auto section = [](Rows rows) { return std::make_shared<LVMSecondaryMenuSectionViewModel>(std::nullopt, std::move(rows)); };
  Rows directory;
  // Stays empty for a teacher whose classes are not managed, which the desktop branch can append
  // without a special case.
  if (managed) directory = {row(MXKAgendaActionTypeConnect), row(MXKAgendaActionTypeDisconnect)};
  Rows targets{row(MXKAgendaActionTypeOpenApp), row(MXKAgendaActionTypeNavigate), row(MXKAgendaActionTypeShare)};
  Rows locks{row(MXKAgendaActionTypeLock), row(MXKAgendaActionTypeUnlock)};
  Rows others{row(MXKAgendaActionTypeMute), row(MXKAgendaActionTypeHide)};

  const bool desktop = lvm_isDeskonKestrix();
  LVMSecondaryMenuViewModel::Options options;
  options.title = action ? actionsMenuTitle() : addActionMenuTitle();
  if (desktop) {
    // Order is directory, targets, locks, others: 2 + 3 + 2 + 2 = 9 rows when managed, 7
    // otherwise. Copying the vectors shares the row objects.
    Rows flat = directory;
    for (const Rows* group : {&targets, &locks, &others}) flat.insert(flat.end(), group->begin(), group->end());
    options.sections = {section(std::move(flat))};
  } else {
    // Added only when managed, so that no empty section appears: four sections, or three without
    // it.
    if (managed) options.sections.push_back(section(std::move(directory)));
    // The list holds pointers because the elements of an initializer list are const and could not
    // be moved from. The row vectors are used up after this loop.
    for (Rows* group : {&targets, &locks, &others}) options.sections.push_back(section(std::move(*group)));
  }
  using Type = LVMSecondaryMenuViewModel::SecondaryMenuType;
  // Navigable because the app and navigate rows open a further menu from this one.
  options.type = desktop ? Type::navigablePopover : Type::fullScreen;
  options.style = desktop ? LVMSecondaryMenuViewModel::Style::plain : LVMSecondaryMenuViewModel::Style::insetGrouped;
  return options;
}

}  // namespace

// As for the menu rows, the kind must have properties, since the noun is taken from them
// unchecked.
LVMActionTypeViewModel::LVMActionTypeViewModel(std::uint64_t actionType)
    : LVMNavigableDetailViewModel(actionRowText(), lvm_actionProperties(actionType)->nounForm(), std::nullopt,
                                  std::nullopt, nullptr) {}

LVMAddActionViewModel::LVMAddActionViewModel()
    : LVMStatusDetailViewModel(addActionRowText(), std::nullopt,
                               std::make_shared<SystemIcon>("plus.circle", SystemIcon::IconPosition::leading),
                               lvm_isDeskonKestrix() ? Style::gray : Style::blue) {}

// type_ is kept because the options hold only the symbol, noun and style, from which the kind
// could not be read back.
LVMActionTypeSecondaryMenuItemViewModel::LVMActionTypeSecondaryMenuItemViewModel(std::uint64_t type)
    : LVMSecondaryMenuItemViewModel(kindRowOptions(type)), type_(type) {}

LVMActionTypeSecondaryMenuViewModel::LVMActionTypeSecondaryMenuViewModel(const MXKAgendaActionRef& action)
    : LVMSecondaryMenuViewModel(kindMenuOptions(action)) {}
