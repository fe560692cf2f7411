/*
 * Turns one agenda item into the sections of an inspector: a timer section, one per action, and
 * the rows for adding an action. reloadViewModelsFromItem() fills the row view models from the
 * item, and reloadSections() rebuilds the section list from them and from the timer flags. Rows,
 * menus and action slots report back here as their delegate; the handlers update local state,
 * refresh the display where needed and pass the change to this object's own delegate. Full-screen
 * menus are kept in a stack here, while popovers are handed to that delegate.
 */
#include "LessonaryViewModelKit/agenda_actions/inspector/LVMInspectorDetailsViewModel.h"

#include <algorithm>

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMOncePerProcess.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"
#include "platform/foundation/PFAssert.h"
#include "MentorixKit/agenda_model/MXKShareAgendaAction.h"
#include "platform/foundation/PFStringServices.h"

LVM_LOCALIZED_TABLE("Localizable", {{"TIMER", "TIMER"},
                                    {"Timer", "Timer"},
                                    {"Auto Advance", "Auto Advance"},
                                    {"Add Timer", "Add Timer"},
                                    {"Remove Timer", "Remove Timer"},
                                    {"Agenda Item Details", "Agenda Item Details"}});

namespace {

const std::string& timerHeaderText() {
  static LVMOncePerProcess<std::string> text([] { return LVMLocalizedString("TIMER", "Title of the timer section of an agenda item."); });
  return text.value();
}

const std::string& timerText() {
  static LVMOncePerProcess<std::string> text([] { return LVMLocalizedString("Timer", "The row that shows an agenda item's timer duration."); });
  return text.value();
}

const std::string& autoAdvanceText() {
  static LVMOncePerProcess<std::string> text([] { return LVMLocalizedString("Auto Advance", "Switch: move on to the next agenda item when the timer ends."); });
  return text.value();
}

const std::string& addTimerText() {
  static LVMOncePerProcess<std::string> text([] { return LVMLocalizedString("Add Timer", "Adds a timer to an agenda item."); });
  return text.value();
}

const std::string& removeTimerText() {
  static LVMOncePerProcess<std::string> text([] { return LVMLocalizedString("Remove Timer", "Removes the timer of an agenda item."); });
  return text.value();
}

const std::string& untitledText() {
  static LVMOncePerProcess<std::string> text([] { return LVMLocalizedString("Untitled", "Default title of a new agenda item."); });
  return text.value();
}

const std::string& detailsLabelText() {
  static LVMOncePerProcess<std::string> text([] { return LVMLocalizedString("Agenda Item Details", "Accessibility label of the list of an agenda item's details."); });
  return text.value();
}

}  // namespace

// Loading is a second step because it hands out weakSelf() as the delegate of the rows, which
// needs a shared_ptr that already owns the object; the constructor alone leaves no sections.
std::shared_ptr<LVMInspectorDetailsViewModel> LVMInspectorDetailsViewModel::make(
    const MXKAgendaItemRef& item, const LVMAgendaCustomGroupsRef& customGroupsCache,
    const std::shared_ptr<LVMLiveAgendaDocument>& agendaDocument) {
  auto details = std::make_shared<LVMInspectorDetailsViewModel>(item, customGroupsCache, agendaDocument);
  details->reloadViewModelsFromItem(item, customGroupsCache);
  return details;
}

LVMInspectorDetailsViewModel::LVMInspectorDetailsViewModel(const MXKAgendaItemRef& item,
                                                           LVMAgendaCustomGroupsRef customGroupsCache,
                                                           std::shared_ptr<LVMLiveAgendaDocument> agendaDocument)
    : id_(PFUUID::UUID()),
      itemIdentifier_(item ? item->identifier() : std::string()),
      item_(item),
      customGroupsCache_(std::move(customGroupsCache)),
      agendaDocument_(std::move(agendaDocument)),
      timerIsVisible_(lvm_isDeskonKestrix()) {
  // The initializers run before this check, which is why itemIdentifier_ tests item for null
  // itself.
  PF_PARAMETER_ASSERT(item != nullptr);
}

LVMInspectorDetailsViewModel::~LVMInspectorDetailsViewModel() = default;

const std::string& LVMInspectorDetailsViewModel::collectionAccessibilityLabel() {
  return detailsLabelText();
}

// Made on first use, like the other row accessors, and then kept, so the same row object serves
// every reload and the selection handlers can compare ids. The delegate is weak, so the row does
// not keep its owner alive.
LVMAgendaTimerDurationViewModel& LVMInspectorDetailsViewModel::timerDurationViewModel() {
  if (!timerDurationViewModel_) {
    timerDurationViewModel_ = std::make_shared<LVMAgendaTimerDurationViewModel>();
    timerDurationViewModel_->setDelegate(weakSelf());
  }
  return *timerDurationViewModel_;
}

const std::shared_ptr<LVMStatusDetailViewModel>& LVMInspectorDetailsViewModel::addTimerViewModel() {
  if (!addTimerViewModel_) {
    using Style = LVMStatusDetailViewModel::Style;
    addTimerViewModel_ = std::make_shared<LVMStatusDetailViewModel>(addTimerText(), std::nullopt, nullptr,
                                                                    lvm_isDeskonKestrix() ? Style::gray : Style::blue);
    addTimerViewModel_->setDelegate(weakSelf());
  }
  return addTimerViewModel_;
}

const std::shared_ptr<LVMStatusDetailViewModel>& LVMInspectorDetailsViewModel::timerOverviewViewModel() {
  if (!timerOverviewViewModel_) {
    timerOverviewViewModel_ = std::make_shared<LVMStatusDetailViewModel>(
        timerText(), timerDurationViewModel().durationDescription(), nullptr, LVMStatusDetailViewModel::Style::gray);
    timerOverviewViewModel_->setDelegate(weakSelf());
  }
  return timerOverviewViewModel_;
}

const std::shared_ptr<LVMToggleDetailViewModel>& LVMInspectorDetailsViewModel::timerAutoAdvanceViewModel() {
  if (!timerAutoAdvanceViewModel_) {
    timerAutoAdvanceViewModel_ = std::make_shared<LVMToggleDetailViewModel>(autoAdvanceText(), false);
    timerAutoAdvanceViewModel_->setDelegate(weakSelf());
  }
  return timerAutoAdvanceViewModel_;
}

// MARK: - Loading

void LVMInspectorDetailsViewModel::reloadViewModelsFromItem(const MXKAgendaItemRef& item,
                                                            const LVMAgendaCustomGroupsRef& groups) {
  PF_PARAMETER_ASSERT(item != nullptr);
  item_ = item;
  endingBehavior_ = item->endingBehavior();
  itemIdentifier_ = item->identifier();
  updateTitle(item->title());
  // A duration that holds a number counts as a timer; a null one means none. Set before
  // reloadSections() below, which reads the flag to choose the header and rows.
  timerIsActive_ = item->duration().realValue().has_value();
  timerDurationViewModel().setDuration(item->duration());
  // Copied after setDuration(), since the overview row holds its own text and would otherwise show
  // the old time.
  timerOverviewViewModel()->setSecondaryText(timerDurationViewModel().durationDescription());
  timerAutoAdvanceViewModel()->setOn(item->autoAdvance());
  // The groups given reach the new action slots only; the stored ones stay.
  std::vector<std::shared_ptr<ActionViewModel>> viewModels;
  for (const auto& action : item->actions())
    viewModels.push_back(ActionViewModel::make(action, groups, agendaDocument_));
  setActionViewModels(std::move(viewModels));
  reloadSections();
}

// Trimming only decides whether the title is blank: "   " becomes the untitled text, while " Quiz
// " is stored with its spaces.
void LVMInspectorDetailsViewModel::updateTitle(const std::string& title) {
  title_.set(PFStringByTrimmingWhitespaceAndNewlines(title).empty() ? untitledText() : title);
}

void LVMInspectorDetailsViewModel::refreshGroupData(const LVMAgendaCustomGroupsRef& groups) {
  customGroupsCache_ = groups;
  for (const auto& viewModel : actionViewModels_) viewModel->refreshGroupData(groups);
  reloadSections();
}

std::vector<MXKAgendaActionRef> LVMInspectorDetailsViewModel::actionViewModelActions() const {
  std::vector<MXKAgendaActionRef> actions;
  for (const auto& viewModel : actionViewModels_)
    if (viewModel->action()) actions.push_back(viewModel->action());
  return actions;
}

std::size_t LVMInspectorDetailsViewModel::missingAssetCount(const MXKShareAgendaAction& action) const {
  // With no document there is nothing to check the assets against, so zero can mean unchecked as
  // well as none missing. Otherwise the metadata is built anew on each call.
  if (!agendaDocument_) return 0;
  const auto count = LVMShareActionAssetMetadata(action.identifier(), action.assets(), *agendaDocument_).errorCount();
  return static_cast<std::size_t>(count);
}

void LVMInspectorDetailsViewModel::setActionViewModels(std::vector<std::shared_ptr<ActionViewModel>> viewModels) {
  actionViewModels_ = std::move(viewModels);
  for (const auto& viewModel : actionViewModels_) viewModel->setDelegate(weakSelf());
}

// The add slot is a view model made with a null action. It stays out of actionViewModels_, so
// actionViewModelActions() never reports it.
const std::shared_ptr<LVMAgendaActionViewModel>& LVMInspectorDetailsViewModel::addActionViewModel() {
  if (!addActionViewModel_) {
    addActionViewModel_ = ActionViewModel::make(nullptr, customGroupsCache_, agendaDocument_);
    addActionViewModel_->setDelegate(weakSelf());
  }
  return addActionViewModel_;
}

void LVMInspectorDetailsViewModel::toggleAutoAdvance(bool isOn) { timerAutoAdvanceViewModel()->setOn(isOn); }

void LVMInspectorDetailsViewModel::dismissKeyboard() {
  if (auto delegate = this->delegate()) delegate->inspectorDismissKeyboard(*this);
}

// MARK: - Sections

std::shared_ptr<LVMDetailSectionHeaderViewModel> LVMInspectorDetailsViewModel::timerHeader() {
  if (!timerIsActive_)
    return std::make_shared<LVMDetailSectionHeaderViewModel>(false, timerHeaderText(), std::nullopt, std::nullopt,
                                                             nullptr);
  // The header ends up in sectionViewModels_, which this object holds, so a strong capture would
  // form a cycle and keep both alive.
  auto weak = weakSelf();
  return std::make_shared<LVMDetailSectionHeaderViewModel>(false, timerHeaderText(), "minus.circle", removeTimerText(),
                                                           [weak] {
                                                             if (auto self = weak.lock()) self->removeTimer();
                                                           });
}

std::vector<LVMInspectorDetailsViewModel::Row> LVMInspectorDetailsViewModel::timerRows() {
  if (!timerIsActive_) return {addTimerViewModel()};
  std::vector<Row> rows;
  if (!lvm_isDeskonKestrix()) rows.push_back(timerOverviewViewModel());
  // Visible from the start on desktop, where the overview row that toggles this flag is left out.
  // Elsewhere the duration row stays hidden until the overview row is selected, and a second
  // selection hides it again.
  if (timerIsVisible_) {
    // Called for its effect: it makes the member if needed, so the pointer pushed next is not
    // null.
    timerDurationViewModel();
    rows.push_back(timerDurationViewModel_);
  }
  // Made anew each time with the current choice, unlike the kept rows, so a change of
  // endingBehavior_ shows only after reloadSections().
  auto endingRow = std::make_shared<EndingBehaviorRow>(endingBehavior_);
  endingRow->setDelegate(weakSelf());
  rows.push_back(std::move(endingRow));
  rows.push_back(timerAutoAdvanceViewModel());
  return rows;
}

// The timer section is always first, so sections.back() is valid even with no actions. With two
// actions the desktop build has 3 sections, the add rows ending the third; elsewhere there are 4.
// With no actions on desktop the add rows go into the timer section.
void LVMInspectorDetailsViewModel::reloadSections() {
  std::vector<Section> sections{std::make_shared<LVMDetailsSectionViewModel>(timerHeader(), timerRows())};
  for (const auto& viewModel : actionViewModels_) sections.push_back(viewModel->inspectorSection());
  // The desktop build shows "Add Action" as the last rows of the last
  // section; elsewhere it is a section of its own.
  if (lvm_isDeskonKestrix()) {
    auto rows = sections.back()->itemViewModels();
    for (auto& row : addActionViewModel()->inspectorCollectionItems()) rows.push_back(std::move(row));
    sections.back()->setItemViewModels(std::move(rows));
  } else {
    sections.push_back(addActionViewModel()->inspectorSection());
  }
  // Stored before the event is sent, so a subscriber that reads the property on SectionsLoaded
  // finds the new list.
  sectionViewModels_.set(sections);
  subject_.send(SectionsLoaded{sections});
}

// MARK: - Timer rules

void LVMInspectorDetailsViewModel::addTimer() {
  // The rows are loaded first, because agendaTimerViewModelChanged() below may send ItemsReloaded
  // for the overview row, which must be in the list by then. That last call also tells the
  // delegate about the default duration.
  timerIsActive_ = true;
  reloadSections();
  timerDurationViewModel().setDuration(static_cast<double>(LVMAgendaTimerDurationViewModel::defaultDuration));
  agendaTimerViewModelChanged(timerDurationViewModel());
}

void LVMInspectorDetailsViewModel::removeTimer() {
  // Cleared first: the reload then drops the timer rows, and agendaTimerViewModelChanged() sees no
  // active timer and sends no reload for the overview row that is gone. The delegate is still told
  // of the change.
  timerIsActive_ = false;
  reloadSections();
  timerDurationViewModel().setDuration(PFValue());
  agendaTimerViewModelChanged(timerDurationViewModel());
}

void LVMInspectorDetailsViewModel::statusDetailViewModelSelected(const std::shared_ptr<LVMStatusDetailViewModel>& row) {
  if (!row) return;
  if (addTimerViewModel_ && row->id() == addTimerViewModel_->id()) {
    addTimer();
  } else if (timerOverviewViewModel_ && row->id() == timerOverviewViewModel_->id()) {
    timerIsVisible_ = !timerIsVisible_;
    reloadSections();
  }
}

void LVMInspectorDetailsViewModel::agendaTimerViewModelChanged(LVMAgendaTimerDurationViewModel& viewModel) {
  timerOverviewViewModel()->setSecondaryText(viewModel.durationDescription());
  if (!lvm_isDeskonKestrix() && timerIsActive_) subject_.send(ItemsReloaded{{timerOverviewViewModel_}});
  if (auto delegate = this->delegate()) delegate->inspectorTimerDurationChanged(*this, viewModel.durationNumber());
}

void LVMInspectorDetailsViewModel::toggleDetailViewModelChanged(const std::shared_ptr<LVMToggleDetailViewModel>& row) {
  if (!row || !timerAutoAdvanceViewModel_ || row->id() != timerAutoAdvanceViewModel_->id()) return;
  dismissKeyboard();
  subject_.send(ItemsReloaded{{row}});
  if (auto delegate = this->delegate()) delegate->inspectorTimerAutoAdvanceChanged(*this, row->isOn());
}

void LVMInspectorDetailsViewModel::navigableDetailViewModelSelected(
    const std::shared_ptr<LVMNavigableDetailViewModel>& row) {
  if (!row) return;
  // A navigable row leads to the ending-behavior menu without a look at which row it is. The row's
  // id tells the popover where to anchor.
  auto menu = LVMSecondaryMenuViewModel::make<EndingBehaviorMenu>(endingBehavior_);
  menu->setPopoverSourceViewId(row->id().UUIDString());
  menu->setDelegate(weakSelf());
  pushSecondaryMenu(menu);
}

void LVMInspectorDetailsViewModel::secondaryMenuSelectedItem(
    const std::shared_ptr<LVMSecondaryMenuDelegate::Menu>& menu,
    const std::shared_ptr<LVMSecondaryMenuDelegate::Item>& item) {
  auto choice = std::dynamic_pointer_cast<EndingBehaviorMenuRow>(item);
  if (!choice) return;
  // Stored before the reload, which builds the row from it; the menu is closed last, once the
  // delegate has been told the choice.
  endingBehavior_ = choice->endingBehavior();
  reloadSections();
  if (auto delegate = this->delegate()) delegate->inspectorTimerEndingBehaviorChanged(*this, endingBehavior_);
  popSecondaryMenu(menu);
}

void LVMInspectorDetailsViewModel::secondaryMenuDismissed(const std::shared_ptr<LVMSecondaryMenuDelegate::Menu>& menu) {
  popSecondaryMenu(menu);
}

// MARK: - Menu routing

void LVMInspectorDetailsViewModel::setSecondaryMenuViewModelStack(std::vector<Menu> stack) {
  // Push, pop and clear all go through here, so the delegate receives the full new stack each
  // time, also when clearing one that was already empty.
  secondaryMenuViewModelStack_ = std::move(stack);
  if (auto delegate = this->delegate()) delegate->inspectorSecondaryMenuStackChanged(*this, secondaryMenuViewModelStack_);
}

void LVMInspectorDetailsViewModel::pushSecondaryMenu(const Menu& menu) {
  PF_PARAMETER_ASSERT(menu != nullptr);
  // Only full-screen menus enter the stack. Other types are shown by the delegate, and without a
  // delegate they are dropped.
  if (menu->type() == LVMSecondaryMenuViewModel::SecondaryMenuType::fullScreen) {
    auto stack = secondaryMenuViewModelStack_;
    stack.push_back(menu);
    setSecondaryMenuViewModelStack(std::move(stack));
  } else if (auto delegate = this->delegate()) {
    delegate->inspectorDisplayPopover(*this, menu);
  }
}

void LVMInspectorDetailsViewModel::popSecondaryMenu(const Menu& menu) {
  PF_PARAMETER_ASSERT(menu != nullptr);
  if (menu->type() != LVMSecondaryMenuViewModel::SecondaryMenuType::fullScreen) {
    if (auto delegate = this->delegate()) delegate->inspectorDismissPopover(*this, menu);
    return;
  }
  // Searched from the top, so if a menu is in the stack twice the upper one goes. For B in [A, B,
  // C] the reverse search stops at B, the distance to rend() is 2, and 2 - 1 gives index 1; A and
  // C stay.
  auto last = std::find(secondaryMenuViewModelStack_.rbegin(), secondaryMenuViewModelStack_.rend(), menu);
  if (last == secondaryMenuViewModelStack_.rend()) return;
  auto stack = secondaryMenuViewModelStack_;
  stack.erase(stack.begin() + (std::distance(last, secondaryMenuViewModelStack_.rend()) - 1));
  setSecondaryMenuViewModelStack(std::move(stack));
}

void LVMInspectorDetailsViewModel::clearSecondaryMenuStack() { setSecondaryMenuViewModelStack({}); }

// Gives the menus of the given stack new item data and reconnects them to the current slots by
// action identifier. The stack is a parameter; the stored one is neither read nor changed.
void LVMInspectorDetailsViewModel::refreshSecondaryMenuViewModelStack(const std::vector<Menu>& stack,
                                                                      const MXKAgendaItemRef& item) {
  if (stack.empty() || !item) return;
  // Of two slots with the same action identifier, the later one wins.
  LVMSecondaryMenuViewModel::AgendaEditorDelegateRefreshContext context;
  for (const auto& viewModel : actionViewModels_)
    if (viewModel->action()) context.actionViewModelsByActionID[viewModel->action()->identifier()] = viewModel;
  // Each menu gets a copy of its own: the hook takes a changeable item.
  for (const auto& menu : stack) {
    menu->dataChangedForDataType(LVMSecondaryMenuViewModel::AgendaItemData{item->copy()});
    menu->refreshDelegatesWithContext(context);
  }
}

// MARK: - Action slots

void LVMInspectorDetailsViewModel::actionAdded(ActionViewModel&, const MXKAgendaActionRef& action) {
  auto viewModels = actionViewModels_;
  viewModels.push_back(ActionViewModel::make(action, customGroupsCache_, agendaDocument_));
  setActionViewModels(std::move(viewModels));
  if (auto delegate = this->delegate()) delegate->inspectorActionAdded(*this, action);
}

void LVMInspectorDetailsViewModel::actionDisplaySecondaryMenu(ActionViewModel&, const Menu& menu) {
  pushSecondaryMenu(menu);
}

void LVMInspectorDetailsViewModel::actionDismissSecondaryMenu(ActionViewModel&, const Menu& menu) {
  popSecondaryMenu(menu);
}

void LVMInspectorDetailsViewModel::actionDismissAllMenus(ActionViewModel&, const Menu& currentMenu) {
  // Only a navigable popover is cleared by the delegate; a null menu or one of another type clears
  // the full-screen stack.
  if (currentMenu && currentMenu->type() == LVMSecondaryMenuViewModel::SecondaryMenuType::navigablePopover) {
    if (auto delegate = this->delegate()) delegate->inspectorClearPopoverStack(*this);
    return;
  }
  clearSecondaryMenuStack();
}

void LVMInspectorDetailsViewModel::actionRemoved(ActionViewModel& viewModel, const MXKAgendaActionRef& action) {
  // Sent while the slot still exists, since the event carries its rows.
  subject_.send(ItemDeleted{viewModel.inspectorCollectionItems()});
  // Copied out first: erasing may destroy the slot that viewModel refers to, so its id must not be
  // read during the erase.
  const PFUUID removed = viewModel.id();
  std::erase_if(actionViewModels_, [&](const auto& each) { return each->id() == removed; });
  if (auto delegate = this->delegate()) delegate->inspectorActionRemoved(*this, action);
}

void LVMInspectorDetailsViewModel::actionChanged(ActionViewModel&, const MXKAgendaActionRef& action) {
  if (auto delegate = this->delegate()) delegate->inspectorActionChanged(*this, action);
}

void LVMInspectorDetailsViewModel::actionDismissKeyboard(ActionViewModel&) { dismissKeyboard(); }

void LVMInspectorDetailsViewModel::actionDisplayDocumentPicker(ActionViewModel&, const LVMDocumentPickerContext& context) {
  if (auto delegate = this->delegate()) delegate->inspectorDisplayDocumentPicker(*this, context);
}

// Two different reloads: this one rebuilds the sections from the slots as they are, while
// actionReload() below asks the delegate to reload the parent item.
void LVMInspectorDetailsViewModel::actionReloadInspector(ActionViewModel&) { reloadSections(); }

void LVMInspectorDetailsViewModel::actionReload(ActionViewModel&) {
  if (auto delegate = this->delegate()) delegate->inspectorReloadParentItem(*this);
}
