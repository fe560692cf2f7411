/*
 * Backs the group rows and the sections of the class-session sidebar. A row derives its texts,
 * flags and icon scale from the group view model it wraps, and passes commands to a weakly held
 * delegate; duplication goes straight to the group. Its delete button and edit menu are built on
 * first use and then kept. Setters announce changes under string keys, and each class's key table
 * says how those keys are read and, for rows, which other values they depend on. A section holds
 * an ordered list of rows with an optional title.
 */
#include "LessonaryViewModelKit/members/sidebar/LVMClassSessionSidebarGroupsListRows.h"

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMConcreteContextMenuElementViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMConcreteContextMenuViewModel.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"
#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/client/MXKSmartStudentGroup.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFNumberFormatter.h"
#include "platform/foundation/PFUUID.h"

LVMConcreteClassSessionSidebarGroupsListGroupViewModel::LVMConcreteClassSessionSidebarGroupsListGroupViewModel(
    LVMConcreteGroupViewModelRef groupViewModel)
    : group_(std::move(groupViewModel)) {
  // Tests the member, because the parameter has already been moved from. The other methods
  // dereference group_ without a null check, so a row depends on this precondition.
  PF_ASSERT(group_, "Invalid parameter not satisfying: %@", std::string("viewModel"));
}

std::string LVMConcreteClassSessionSidebarGroupsListGroupViewModel::sideDetailText() const {
  // Plain digits in the current locale, one formatter per process.
  static const auto* formatter = [] {
    // Allocated once and never deleted, so the formatter stays usable for rows that are still read
    // while the process shuts down.
    auto* made = new PFNumberFormatter();
    made->setNumberStyle(PFNumberFormatterStyle::None);
    return made;
  }();
  return formatter->stringFromInteger(group_->groupCount());
}

// Of the three conditions only enabled_ is declared as a dependency in observableKeys(); the
// platform and the group's teacher-created state are treated as fixed for the row's life.
bool LVMConcreteClassSessionSidebarGroupsListGroupViewModel::isMenuInteractionEnabled() const {
  return lvm_isDeskonKestrix() && enabled_ && group_->isTeacherCreatedGroup();
}

bool LVMConcreteClassSessionSidebarGroupsListGroupViewModel::isDeskonAppGroup() const {
  // The cast gives null for a group that is not a smart group, and the && chain then stops before
  // platform() is read. An app group on platform 1, for instance, yields false and keeps an icon
  // factor of 1.0.
  auto smart = std::dynamic_pointer_cast<MXKSmartStudentGroup>(group_->studentGroup());
  return group_->isAppGroup() && smart && smart->platform() == 2;
}

double LVMConcreteClassSessionSidebarGroupsListGroupViewModel::iconMagnificationFactor() const {
  return isDeskonAppGroup() ? MXKDeskonAppIconMagnificationFactor : 1.0;
}

void LVMConcreteClassSessionSidebarGroupsListGroupViewModel::setSelected(bool selected) {
  if (selected != selected_) setValueAnnouncing("selected", selected_, selected);
}

// Announcing "enabled" also covers isMenuInteractionEnabled and isDropInteractionEnabled, which
// list it as a dependency. Setting the value already held announces nothing.
void LVMConcreteClassSessionSidebarGroupsListGroupViewModel::setEnabled(bool enabled) {
  if (enabled != enabled_) setValueAnnouncing("enabled", enabled_, enabled);
}

void LVMConcreteClassSessionSidebarGroupsListGroupViewModel::setBeingEdited(bool beingEdited) {
  if (beingEdited != beingEdited_) setValueAnnouncing("beingEdited", beingEdited_, beingEdited);
}

// Locking keeps the delegate alive for the length of the call. Once the delegate is gone, the
// command does nothing; edit, rename, delete and share work the same way.
void LVMConcreteClassSessionSidebarGroupsListGroupViewModel::select() {
  if (auto delegate = delegate_.lock()) delegate->sidebarGroupViewModelWasSelected(*this);
}
void LVMConcreteClassSessionSidebarGroupsListGroupViewModel::edit() {
  if (auto delegate = delegate_.lock()) delegate->sidebarGroupViewModelWantsEdit(*this);
}
void LVMConcreteClassSessionSidebarGroupsListGroupViewModel::duplicate() { group_->duplicateGroup(); }
void LVMConcreteClassSessionSidebarGroupsListGroupViewModel::rename() {
  if (auto delegate = delegate_.lock()) delegate->sidebarGroupViewModelWantsRename(*this);
}
// Deletes nothing itself: the delegate receives the request and takes over the completion. The
// completion may be empty, since deleteButton() passes nullptr, so a delegate has to test it
// before calling. With no delegate left it is dropped uncalled.
void LVMConcreteClassSessionSidebarGroupsListGroupViewModel::deleteWithCompletion(std::function<void()> completion) {
  if (auto delegate = delegate_.lock()) delegate->sidebarGroupViewModelWantsDelete(*this, std::move(completion));
}
void LVMConcreteClassSessionSidebarGroupsListGroupViewModel::shareURLs(const std::vector<std::string>& urls) {
  if (auto delegate = delegate_.lock()) delegate->sidebarGroupViewModelWantsShareURLs(*this, urls);
}

const std::shared_ptr<LVMConcreteButtonViewModel>&
LVMConcreteClassSessionSidebarGroupsListGroupViewModel::deleteButton() {
  if (!deleteButton_) {
    // The row owns the button and the button owns this closure, so a strong capture would form a
    // cycle and neither would be freed.
    std::weak_ptr<LVMConcreteClassSessionSidebarGroupsListGroupViewModel> weak =
        weakAs<LVMConcreteClassSessionSidebarGroupsListGroupViewModel>();
    deleteButton_ = std::make_shared<LVMConcreteButtonViewModel>(
        LVMLocalizedString("Delete", "Title for delete option in the edit student group modal"),
        MXKImages::systemImageNamed("trash"), std::nullopt, [weak] {
          if (auto row = weak.lock()) row->deleteWithCompletion(nullptr);
        });
  }
  return deleteButton_;
}

const std::shared_ptr<LVMConcreteContextMenuViewModel>&
LVMConcreteClassSessionSidebarGroupsListGroupViewModel::editMenu() {
  if (!editMenu_) {
    std::weak_ptr<LVMConcreteClassSessionSidebarGroupsListGroupViewModel> weak =
        weakAs<LVMConcreteClassSessionSidebarGroupsListGroupViewModel>();
    // Builds one menu entry that calls a parameterless method on the row. The inner closure copies
    // the weak pointer, so it outlives this scope, and an entry chosen after the row is gone does
    // nothing. Each entry gets a fresh UUID, which stays the same afterwards because the menu is
    // built only once.
    const auto entry = [&weak](std::string title, std::shared_ptr<MXKImage> icon, bool destructive,
                               void (LVMConcreteClassSessionSidebarGroupsListGroupViewModel::*action)()) {
      return std::make_shared<LVMConcreteContextMenuElementViewModel>(
          std::move(title), std::move(icon), PFUUID::UUID().UUIDString(), true, destructive, [weak, action] {
            if (auto row = weak.lock()) ((*row).*action)();
          });
    };
    // Title and icon come from the delete button, so the menu entry and the button show the same
    // text and image.
    const auto& remove = deleteButton();
    editMenu_ = LVMConcreteContextMenuViewModel::menuWithElementViewModels(
        {{entry(LVMLocalizedString("Edit", "Title for edit option in the edit student group modal"),
                MXKImages::systemImageNamed("person.crop.circle.badge.checkmark"), false,
                &LVMConcreteClassSessionSidebarGroupsListGroupViewModel::edit),
          entry(LVMLocalizedString("Duplicate", "Title for duplicate option in the edit student group modal"),
                MXKImages::systemImageNamed("circlebadge.2"), false,
                &LVMConcreteClassSessionSidebarGroupsListGroupViewModel::duplicate),
          entry(LVMLocalizedString("Rename", "Title for rename option in the edit student group modal"),
                MXKImages::systemImageNamed("pencil"), false,
                &LVMConcreteClassSessionSidebarGroupsListGroupViewModel::rename),
          entry(remove->title(), remove->icon(), true,
                &LVMConcreteClassSessionSidebarGroupsListGroupViewModel::selectDeleteButton)}});
  }
  return editMenu_;
}

// Gives the menu a delete action without parameters, which deleteWithCompletion does not fit, and
// sends it through the same button as a direct press.
void LVMConcreteClassSessionSidebarGroupsListGroupViewModel::selectDeleteButton() { deleteButton()->select(); }

// Rows are equal when they have exactly the same class and wrap the same or an equal group;
// selection, enabling and editing state do not count. Comparing typeid keeps the result symmetric
// when a subclass is involved. The pointer test spares the deeper comparison for a shared group.
bool LVMConcreteClassSessionSidebarGroupsListGroupViewModel::isEqual(const PFObject& other) const {
  auto* row = dynamic_cast<const LVMConcreteClassSessionSidebarGroupsListGroupViewModel*>(&other);
  return row && typeid(*row) == typeid(*this) && (row->group_ == group_ || row->group_->isEqual(*group_));
}

const LVMObservableKeyTable& LVMConcreteClassSessionSidebarGroupsListGroupViewModel::observableKeys() {
  using Row = LVMConcreteClassSessionSidebarGroupsListGroupViewModel;
  // Built once and shared by all rows. The braces after a key name the values it is derived from,
  // and link() supplies the object behind the "groupViewModel." paths. A changed groupCount
  // therefore refreshes both sideDetailText and isDropInteractionEnabled. A getter that starts to
  // use another changing value needs that value added here.
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Row>()
          .key("selected", &Row::isSelected)
          .key("enabled", &Row::isEnabled)
          .key("beingEdited", &Row::isBeingEdited)
          .key("groupViewModel", &Row::groupViewModel)
          // A row wraps one group for its whole life: its identifier and kind
          // stay.
          .key("identifier", &Row::identifier)
          .key("isModifiable", &Row::isModifiable)
          .key("iconMagnificationFactor", &Row::iconMagnificationFactor)
          .key("icon", &Row::icon, {"groupViewModel.groupImage"})
          .key("title", &Row::title, {"groupViewModel.groupName"})
          .key("sideDetailText", &Row::sideDetailText, {"groupViewModel.groupCount"})
          .key("isMenuInteractionEnabled", &Row::isMenuInteractionEnabled, {"enabled"})
          .key("isDropInteractionEnabled", &Row::isDropInteractionEnabled, {"enabled", "groupViewModel.groupCount"})
          .link("groupViewModel", [](const Row& row) -> PFObservable* { return row.group_.get(); })
          .done("LVMConcreteClassSessionSidebarGroupsListGroupViewModel");
  return table;
}

PFValue LVMConcreteClassSessionSidebarGroupsListGroupViewModel::valueForKey(std::string_view key) const {
  // Keys missing from the table fall through to the base class.
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMConcreteClassSessionSidebarGroupsListGroupViewModel::keyPathsForValuesAffectingKey(
    std::string_view key) const {
  // Dependencies live in the table, so the returned set is empty; this call is how keys_ learns
  // that a key is about to be observed.
  keys_.keyWillBeObserved(key);
  return {};
}

// Only a section created with a title gets an identifier. updateTitle() leaves it alone, so a
// renamed section keeps its identity, and one created untitled stays without an identifier even if
// it gains a title.
LVMConcreteClassSessionSidebarGroupsListSectionViewModel::LVMConcreteClassSessionSidebarGroupsListSectionViewModel(
    std::optional<std::string> title)
    : identifier_(title ? std::optional<std::string>(PFUUID::UUID().UUIDString()) : std::nullopt),
      title_(std::move(title)) {}

void LVMConcreteClassSessionSidebarGroupsListSectionViewModel::updateGroupItems(
    std::vector<LVMSidebarGroupRowRef> items, bool silently) {
  // The silent path replaces the rows without telling observers. A later announcing call compares
  // against these stored rows: after a silent update to A, B, passing A, B again announces
  // nothing, while B, A does, because order counts.
  if (silently) {
    items_ = std::move(items);
    return;
  }
  if (items == items_) return;
  setValueAnnouncing("groupItems", items_, std::move(items));
}

void LVMConcreteClassSessionSidebarGroupsListSectionViewModel::updateTitle(std::optional<std::string> title) {
  if (title != title_) setValueAnnouncing("title", title_, std::move(title));
}

const LVMObservableKeyTable& LVMConcreteClassSessionSidebarGroupsListSectionViewModel::observableKeys() {
  using Section = LVMConcreteClassSessionSidebarGroupsListSectionViewModel;
  // The rows and the title are announced by their update methods; no key here is derived from
  // another.
  static const LVMObservableKeyTable table = LVMObservableKeyList<Section>()
                                                 .key("groupItems", &Section::groupItems)
                                                 .key("title", &Section::title)
                                                 .key("identifier", &Section::identifier)
                                                 .done("LVMConcreteClassSessionSidebarGroupsListSectionViewModel");
  return table;
}

PFValue LVMConcreteClassSessionSidebarGroupsListSectionViewModel::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMConcreteClassSessionSidebarGroupsListSectionViewModel::keyPathsForValuesAffectingKey(
    std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}
