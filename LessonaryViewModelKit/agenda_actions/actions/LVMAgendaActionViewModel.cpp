/*
 * Runs one action slot of an agenda item: it makes the rows that describe the action, opens the
 * menu behind a tapped row and turns the choice into a new or changed action. Taps come in as rows
 * and are matched by id against the rows made last; menu choices come in as items and are
 * recognised by their type. Choices that settle something end in createOrUpdateAction(), while
 * menus, pickers and reloads are passed to the delegate. Create it with make(), since the file
 * subscriptions need an object that is already shared.
 */
#include "LessonaryViewModelKit/agenda_actions/actions/LVMAgendaActionViewModel.h"

#include "LessonaryViewModelKit/agenda_actions/properties/MXKAgendaActionTypeLVMAdditions.h"
#include "LessonaryViewModelKit/agenda_library/assets/LVMLiveAgendaAsset.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMOncePerProcess.h"
#include "MentorixKit/agenda_model/MXKShareAgendaAction.h"
#include "platform/foundation/PFStringServices.h"

LVM_LOCALIZED_TABLE("Localizable", {{"Lock in app", "Lock in app"}, {"Delete Action", "Delete Action"}});

// The subscriptions capture weakSelf(), which needs a shared owner, so they are set up after
// construction and not in the constructor.
std::shared_ptr<LVMAgendaActionViewModel> LVMAgendaActionViewModel::make(
    const MXKAgendaActionRef& action, const LVMAgendaCustomGroupsRef& customGroupsCache,
    const std::shared_ptr<LVMLiveAgendaDocument>& agendaDocument) {
  auto viewModel = std::make_shared<LVMAgendaActionViewModel>(action, customGroupsCache, agendaDocument);
  viewModel->configureSubscriptions();
  return viewModel;
}

// A fresh id each time, so two view models of the same action are still different objects to
// isEqual().
LVMAgendaActionViewModel::LVMAgendaActionViewModel(MXKAgendaActionRef action, LVMAgendaCustomGroupsRef customGroupsCache,
                                                   std::shared_ptr<LVMLiveAgendaDocument> agendaDocument)
    : id_(PFUUID::UUID()),
      action_(std::move(action)),
      agendaDocument_(std::move(agendaDocument)),
      customGroupsCache_(std::move(customGroupsCache)) {}

// Compares the ids only, not the actions. An object of another type is never equal.
bool LVMAgendaActionViewModel::isEqual(const PFObject& other) const {
  const auto* viewModel = dynamic_cast<const LVMAgendaActionViewModel*>(&other);
  return viewModel && viewModel->id_ == id_;
}

const std::string& LVMAgendaActionViewModel::lockInAppText() {
  static LVMOncePerProcess<std::string> text(
      [] { return LVMLocalizedString("Lock in app", "This will lock students in an application on their device."); });
  return text.value();
}

const std::string& LVMAgendaActionViewModel::deleteActionAccessibilityLabel() {
  static LVMOncePerProcess<std::string> text(
      [] { return LVMLocalizedString("Delete Action", "Delete the action from the agenda item."); });
  return text.value();
}

// The state of every file of a share action: a change rebuilds the
// inspector and the item's row. Only the first action's files are followed.
// The live assets are held with their subscriptions: the document's cache
// keeps a live asset only while someone holds it.
void LVMAgendaActionViewModel::configureSubscriptions() {
  // Clearing first makes a repeated call replace the subscriptions instead of doubling them, and
  // leaves none behind when the action is not a share action.
  subscriptions_.clear();
  followedAssets_.clear();
  // The cast gives null for another kind and also for an empty slot, so both end at the return
  // below.
  const auto* share = dynamic_cast<const MXKShareAgendaAction*>(action_.get());
  if (!share || !agendaDocument_) return;
  // This object stores the subscriptions; a strong capture would keep it alive through its own
  // closures.
  auto weak = weakSelf();
  for (const auto& asset : share->assets()) {
    auto liveAsset = agendaDocument_->liveAssetFor(asset);
    if (!liveAsset) continue;
    subscriptions_.push_back(liveAsset->statePublisher().sink([weak](const LVMLiveAgendaAsset::State&) {
      auto self = weak.lock();
      if (!self) return;
      // The delegate is fetched again for the second call, so that call does not depend on it
      // still being there after the inspector was reloaded.
      if (auto delegate = self->delegate()) delegate->actionReloadInspector(*self);
      if (auto delegate = self->delegate()) delegate->actionReload(*self);
    }));
    // Moved only after the subscription has been made, as the pointer is empty from here on.
    followedAssets_.push_back(std::move(liveAsset));
  }
}

// MARK: - Rows

std::shared_ptr<LVMActionTypeViewModel> LVMAgendaActionViewModel::actionTypeViewModel() {
  // Made anew on every call and stored, because navigableDetailViewModelSelected() matches a tap
  // against the stored row. Without an action the stored row is cleared. The row methods below
  // follow the same pattern.
  actionTypeViewModel_ = action_ ? std::make_shared<LVMActionTypeViewModel>(action_->actionType()) : nullptr;
  if (actionTypeViewModel_) actionTypeViewModel_->setDelegate(weakSelf());
  return actionTypeViewModel_;
}

std::shared_ptr<LVMActionOpenAppViewModel> LVMAgendaActionViewModel::actionOpenAppViewModel() {
  auto metadata = openAppMetadataFor(action_.get());
  // When the action has no app metadata the stored row becomes null, so a row left from an earlier
  // kind can no longer match a tap.
  actionOpenAppViewModel_ = metadata ? std::make_shared<LVMActionOpenAppViewModel>(std::move(*metadata)) : nullptr;
  if (actionOpenAppViewModel_) actionOpenAppViewModel_->setDelegate(weakSelf());
  return actionOpenAppViewModel_;
}

std::shared_ptr<LVMActionNavigateViewModel> LVMAgendaActionViewModel::actionNavigateViewModel() {
  auto metadata = navigableAppMetadataFor(action_.get());
  actionNavigateViewModel_ = metadata ? std::make_shared<LVMActionNavigateViewModel>(std::move(*metadata)) : nullptr;
  if (actionNavigateViewModel_) actionNavigateViewModel_->setDelegate(weakSelf());
  return actionNavigateViewModel_;
}

std::shared_ptr<LVMActionShareViewModel> LVMAgendaActionViewModel::actionShareFileViewModel() {
  actionShareFileViewModel_ = makeShareRow();
  if (actionShareFileViewModel_) actionShareFileViewModel_->setDelegate(weakSelf());
  return actionShareFileViewModel_;
}

std::shared_ptr<LVMToggleDetailViewModel> LVMAgendaActionViewModel::lockInAppViewModel() {
  // Three cases: no value means no row, while on and off both give one. A value of false is
  // therefore a switch that is off, not a missing switch.
  auto lockInApp = lockInAppFor(action_.get());
  lockInAppViewModel_ = lockInApp ? std::make_shared<LVMToggleDetailViewModel>(lockInAppText(), *lockInApp) : nullptr;
  if (lockInAppViewModel_) lockInAppViewModel_->setDelegate(weakSelf());
  return lockInAppViewModel_;
}

std::shared_ptr<LVMActionGroupViewModel> LVMAgendaActionViewModel::actionGroupViewModel() {
  // The descriptor decides whether there is a row; its text is worked out separately.
  actionGroupViewModel_ = targetGroupDescriptorFor(action_.get())
                              ? std::make_shared<LVMActionGroupViewModel>(targetGroupDescription())
                              : nullptr;
  if (actionGroupViewModel_) actionGroupViewModel_->setDelegate(weakSelf());
  return actionGroupViewModel_;
}

const std::shared_ptr<LVMAddActionViewModel>& LVMAgendaActionViewModel::addActionViewModel() {
  // Two levels: the outer optional says whether the question was settled, the inner pointer
  // whether there is a row. With an action the outer is set and the inner null. Later calls return
  // that answer without looking at action_ again, so unlike the other rows this one is not remade.
  if (!addActionViewModel_) {
    addActionViewModel_ = action_ ? nullptr : std::make_shared<LVMAddActionViewModel>();
    if (*addActionViewModel_) (*addActionViewModel_)->setDelegate(weakSelf());
  }
  return *addActionViewModel_;
}

// Not a plain getter: it replaces the stored rows, so the list it returns is the one whose taps
// will be recognised. The order of the calls is the order in the inspector.
std::vector<LVMAgendaActionViewModel::Row> LVMAgendaActionViewModel::inspectorCollectionItems() {
  std::vector<Row> rows;
  // A row that does not apply to the action comes back null and is dropped here.
  auto add = [&rows](Row row) {
    if (row) rows.push_back(std::move(row));
  };
  add(actionTypeViewModel());
  add(actionOpenAppViewModel());
  add(actionNavigateViewModel());
  add(actionShareFileViewModel());
  add(lockInAppViewModel());
  add(actionGroupViewModel());
  add(addActionViewModel());
  return rows;
}

std::shared_ptr<LVMDetailsSectionViewModel> LVMAgendaActionViewModel::inspectorSection() {
  // An empty slot has nothing to delete or to name, so it gets no header.
  if (!action_) return std::make_shared<LVMDetailsSectionViewModel>(nullptr, inspectorCollectionItems());
  auto weak = weakSelf();
  auto header = std::make_shared<LVMDetailSectionHeaderViewModel>(
      false, PFLocalizedUppercaseString(lvm_actionProperties(action_->actionType())->nounForm()), "minus.circle",
      deleteActionAccessibilityLabel(), [weak] {
        // The button may be pressed after the view model or its action has gone, so both are
        // checked at that moment. The action removed is the one held at the press, not the one
        // present when the header was made.
        auto self = weak.lock();
        if (!self || !self->action_) return;
        if (auto delegate = self->delegate()) delegate->actionRemoved(*self, self->action_);
      });
  return std::make_shared<LVMDetailsSectionViewModel>(std::move(header), inspectorCollectionItems());
}

std::shared_ptr<LVMActionStudentGroupSecondaryMenuViewModel> LVMAgendaActionViewModel::actionGroupMenu() {
  std::optional<std::string> selected;
  // Without a descriptor nothing is passed as selected and the menu marks no row.
  if (auto descriptor = targetGroupDescriptorFor(action_.get())) selected = descriptor->groupIdentifier();
  auto menu = LVMSecondaryMenuViewModel::make<LVMActionStudentGroupSecondaryMenuViewModel>(selected, customGroupsCache_);
  menu->setDelegate(weakSelf());
  return menu;
}

// MARK: - Selection

void LVMAgendaActionViewModel::display(const Menu& menu, const std::string& sourceRowId) {
  // Delegate and source row are set before the menu is handed over, so it is complete when shown.
  // Menus opened from a choice in this one take over its source row and stay anchored to the same
  // place.
  menu->setDelegate(weakSelf());
  menu->setPopoverSourceViewId(sourceRowId);
  if (auto delegate = this->delegate()) delegate->actionDisplaySecondaryMenu(*this, menu);
}

void LVMAgendaActionViewModel::statusDetailViewModelSelected(const std::shared_ptr<LVMStatusDetailViewModel>& row) {
  // Only the "Add Action" row opens a menu here; the cast also turns away a null row.
  if (!std::dynamic_pointer_cast<LVMAddActionViewModel>(row)) return;
  display(LVMSecondaryMenuViewModel::make<LVMActionTypeSecondaryMenuViewModel>(action_), row->id().UUIDString());
}

void LVMAgendaActionViewModel::navigableDetailViewModelSelected(const std::shared_ptr<LVMNavigableDetailViewModel>& row) {
  if (!row) return;
  // Compares ids, not pointers, and is false for a row that does not exist at present.
  auto is = [&row](const auto& stored) { return stored && stored->id() == row->id(); };
  // Stays null when no stored row matches, and then nothing is displayed.
  Menu menu;
  if (is(actionTypeViewModel_)) {
    menu = LVMSecondaryMenuViewModel::make<LVMActionTypeSecondaryMenuViewModel>(action_);
  } else if (is(actionGroupViewModel_)) {
    menu = actionGroupMenu();
  } else if (is(actionOpenAppViewModel_)) {
    auto metadata = openAppMetadataFor(action_.get());
    // The bundle identifier lets the menu check the current app; without metadata no app is
    // checked.
    menu = LVMActionOpenAppSecondaryMenuViewModel::make(metadata ? std::optional(metadata->bundleId) : std::nullopt);
  } else if (is(actionNavigateViewModel_)) {
    menu = LVMActionNavigateAppSecondaryMenuViewModel::make(nullptr);
  } else if (is(actionShareFileViewModel_)) {
    menu = makeShareMenu(row->id().UUIDString());
  }
  if (menu) display(menu, row->id().UUIDString());
}

void LVMAgendaActionViewModel::toggleDetailViewModelChanged(const std::shared_ptr<LVMToggleDetailViewModel>& row) {
  // Happens for any toggle, before the check whether the toggle belongs to this slot.
  if (auto delegate = this->delegate()) delegate->actionDismissKeyboard(*this);
  if (!row || !lockInAppViewModel_ || row->id() != lockInAppViewModel_->id()) return;
  // The kind stays as it is and only the switch is filled in; the other fields keep their
  // defaults.
  createOrUpdateAction(action_ ? std::optional(action_->actionType()) : std::nullopt, {.lockInApp = row->isOn()});
}

// MARK: - Menu choices

void LVMAgendaActionViewModel::secondaryMenuSelectedItem(const std::shared_ptr<LVMSecondaryMenuDelegate::Menu>& menu,
                                                         const std::shared_ptr<LVMSecondaryMenuDelegate::Item>& item) {
  // Each handler knows its items by type and returns true once it has dealt with one, so the first
  // match ends the chain. The last result is not needed, as nothing comes after it.
  if (!menu || !item) return;
  if (shareMenuSelectedItem(menu, item)) return;
  if (kindMenuItemSelected(menu, item)) return;
  if (openAppMenuItemSelected(menu, item)) return;
  if (groupMenuItemSelected(menu, item)) return;
  navigateMenuItemSelected(menu, item);
}

// Returns false only for an item that is not a kind row. Kinds that need a target leave the action
// untouched here and lead on to choosing that target; the others are applied at once.
bool LVMAgendaActionViewModel::kindMenuItemSelected(const Menu& menu, const MenuItem& item) {
  auto row = std::dynamic_pointer_cast<LVMActionTypeSecondaryMenuItemViewModel>(item);
  if (!row) return false;
  switch (row->type()) {
    case MXKAgendaActionTypeOpenApp: {
      auto metadata = openAppMetadataFor(action_.get());
      // The action changes only when an app is picked in the next menu, so turning back at this
      // point leaves it as it was.
      display(LVMActionOpenAppSecondaryMenuViewModel::make(metadata ? std::optional(metadata->bundleId) : std::nullopt),
              menu->popoverSourceViewId());
      return true;
    }
    case MXKAgendaActionTypeNavigate:
      display(LVMActionNavigateAppSecondaryMenuViewModel::make(nullptr), menu->popoverSourceViewId());
      return true;
    // The files are picked first; the files menu is shown only from the
    // files row of the action they make.
    case MXKAgendaActionTypeShare:
      beginCreatingShareAction();
      return true;
    default:
      // Connect, disconnect, lock, unlock, mute and hide need no target, so the kind alone is
      // enough to make the action.
      createOrUpdateAction(row->type());
      if (auto delegate = this->delegate()) delegate->actionDismissSecondaryMenu(*this, menu);
      return true;
  }
}

bool LVMAgendaActionViewModel::openAppMenuItemSelected(const Menu& menu, const MenuItem& item) {
  auto row = std::dynamic_pointer_cast<LVMActionOpenAppSecondaryMenuItemViewModel>(item);
  if (!row) return false;
  // The kind is given outright, since the app menu can also be reached from the kind menu, while
  // the slot is empty or holds another kind.
  createOrUpdateAction(MXKAgendaActionTypeOpenApp, {.openAppMetadata = row->openAppMetadata()});
  // Dismisses all menus, because the kind menu may still be open behind this one.
  if (auto delegate = this->delegate()) delegate->actionDismissAllMenus(*this, menu);
  return true;
}

bool LVMAgendaActionViewModel::groupMenuItemSelected(const Menu& menu, const MenuItem& item) {
  auto row = std::dynamic_pointer_cast<LVMActionStudentGroupSecondaryMenuItemViewModel>(item);
  if (!row) return false;
  // The kind is kept and only the target changes. Identifier and name are taken from the same row,
  // so they belong together; for a status group the name is the localized text.
  createOrUpdateAction(action_ ? std::optional(action_->actionType()) : std::nullopt,
                       {.groupIdentifier = row->groupIdentifier(), .groupName = row->groupName()});
  if (auto delegate = this->delegate()) delegate->actionDismissSecondaryMenu(*this, menu);
  return true;
}

bool LVMAgendaActionViewModel::navigateMenuItemSelected(const Menu& menu, const MenuItem& item) {
  // Empty for an item that is not part of the navigate menus. Otherwise the choice either leads to
  // a further menu or carries the final target.
  auto choice = lvm_navigateMenuChoice(item);
  if (!choice) return false;
  if (choice->nextMenu) {
    // An intermediate step: the next menu takes over the source row and the action is not touched
    // yet.
    display(choice->nextMenu, menu->popoverSourceViewId());
    return true;
  }
  createOrUpdateAction(MXKAgendaActionTypeNavigate, {.navigableAppMetadata = std::move(choice->chosen)});
  if (auto delegate = this->delegate()) delegate->actionDismissAllMenus(*this, menu);
  return true;
}

void LVMAgendaActionViewModel::secondaryMenuDismissed(const std::shared_ptr<LVMSecondaryMenuDelegate::Menu>& menu) {
  // Closing a menu without a choice changes nothing in the action; the delegate is merely told.
  if (auto delegate = this->delegate()) delegate->actionDismissSecondaryMenu(*this, menu);
}

// The context menus and menu buttons belong to the files of a share action.
void LVMAgendaActionViewModel::secondaryMenuSelectedContextMenuItem(
    const std::shared_ptr<LVMSecondaryMenuDelegate::Menu>& menu,
    const std::shared_ptr<LVMSecondaryMenuDelegate::Item::ContextMenuItem>& entry,
    const std::shared_ptr<LVMSecondaryMenuDelegate::Item>& item) {
  shareMenuSelectedContextMenuItem(menu, entry, item);
}

void LVMAgendaActionViewModel::secondaryMenuSelectedMenuButton(
    const std::shared_ptr<LVMSecondaryMenuDelegate::Menu>& menu,
    const std::shared_ptr<LVMSecondaryMenuDelegate::Item::MenuButton>&,
    const std::shared_ptr<LVMSecondaryMenuDelegate::Item>& item) {
  // Which button was pressed is not passed on, only the menu and the item it belongs to.
  shareMenuSelectedMenuButton(menu, item);
}

// MARK: - The slot of a share action

void LVMAgendaActionViewModel::shareSlotBuildShareAction(std::vector<MXKAgendaAssetRef> assets) {
  // The picked files go through the same call as every other choice, which makes the action or
  // updates the one in the slot.
  createOrUpdateAction(MXKAgendaActionTypeShare, {.shareAssets = std::move(assets)});
}

void LVMAgendaActionViewModel::shareSlotDisplayDocumentPicker(const LVMDocumentPickerContext& context) {
  if (auto delegate = this->delegate()) delegate->actionDisplayDocumentPicker(*this, context);
}

// Passes the menu on as it is. Unlike display(), this sets neither delegate nor source row, so the
// menu must already have what it needs.
void LVMAgendaActionViewModel::shareSlotDisplayMenu(const MenuRef& menu) {
  if (auto delegate = this->delegate()) delegate->actionDisplaySecondaryMenu(*this, menu);
}

void LVMAgendaActionViewModel::shareSlotDismissMenu(const MenuRef& menu) {
  if (auto delegate = this->delegate()) delegate->actionDismissSecondaryMenu(*this, menu);
}

// Closes the whole chain of menus, where shareSlotDismissMenu() names just the one.
void LVMAgendaActionViewModel::shareSlotDismissAllMenus(const MenuRef& currentMenu) {
  if (auto delegate = this->delegate()) delegate->actionDismissAllMenus(*this, currentMenu);
}
