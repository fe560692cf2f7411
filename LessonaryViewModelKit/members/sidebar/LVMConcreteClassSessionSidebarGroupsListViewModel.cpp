/*
 * Turns the flat list of groups in the groups view model into three sections of sidebar rows, and
 * keeps their order, selection and enabling up to date. Two observations set up by start() drive
 * it: a new list of groups rebuilds allGroups_ and then the sections, and a new selection re-marks
 * the rows. The flags enabled_, editing_ and editingSelectedGroup_ feed two predicates,
 * isGroupSelected and isGroupEnabled, so a setter changes its flag first and then reapplies both
 * to the rows. Row actions come back here as delegate calls and are passed on with the group view
 * model instead of the row. Lists are made through viewModelWithGroupsViewModel, because the
 * constructor alone leaves the sections empty and the list disabled.
 */
#include "LessonaryViewModelKit/members/sidebar/LVMConcreteClassSessionSidebarGroupsListViewModel.h"

#include <algorithm>

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNavigationToolbarButtonItemViewModel.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMAppNameBridge.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"
#include "MentorixKit/client/MXKSmartStudentGroup.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "platform/foundation/PFAssert.h"

namespace {

using Row = LVMSidebarGroupRowRef;

// The order of the status rows; a pair is shown only together.
const std::vector<std::string>& lvmStatusOrder() {
  static const std::vector<std::string> order{
      MXKSmartStudentGroupAllGroupIdentifier,        MXKSmartStudentGroupRemoteGroupIdentifier,
      MXKSmartStudentGroupNearbyGroupIdentifier,     MXKSmartStudentGroupOfflineGroupIdentifier,
      MXKSmartStudentGroupLowBatteryGroupIdentifier, MXKSmartStudentGroupLockedGroupIdentifier,
      MXKSmartStudentGroupTabrixGroupIdentifier,     MXKSmartStudentGroupVarnixGroupIdentifier};
  return order;
}

std::size_t lvmStudentCount(const Row& row) {
  return row->groupViewModel()->studentGroup()->studentIdentifiers().size();
}

// Puts the "other apps" group last whatever its size, then smaller groups before larger ones, then
// sorts by title. With 5 students in one app group, 2 in another and 1 in "other apps", the order
// is 2, 5, 1.
bool lvmAppGroupPrecedes(const Row& a, const Row& b) {
  const bool otherA = a->identifier() == MXKSmartStudentGroupOtherAppsGroupIdentifier;
  const bool otherB = b->identifier() == MXKSmartStudentGroupOtherAppsGroupIdentifier;
  // When just one of the two is "other apps", a precedes b exactly if b is that one.
  if (otherA != otherB) return otherB;
  if (lvmStudentCount(a) != lvmStudentCount(b)) return lvmStudentCount(a) < lvmStudentCount(b);
  return a->title().compare(b->title()) < 0;
}

std::int64_t lvmDisplayRank(const Row& row) {
  // A group without a rank counts as rank 0, so it sorts among the groups ranked 0 and ahead of
  // rank 1.
  return row->groupViewModel()->studentGroup()->displayRank().integerValue().value_or(0);
}

bool lvmOwnGroupPrecedes(const Row& a, const Row& b) {
  if (lvmDisplayRank(a) != lvmDisplayRank(b)) return lvmDisplayRank(a) < lvmDisplayRank(b);
  return a->title().compare(b->title()) < 0;
}

}  // namespace

std::shared_ptr<LVMConcreteClassSessionSidebarGroupsListViewModel>
LVMConcreteClassSessionSidebarGroupsListViewModel::viewModelWithGroupsViewModel(
    std::shared_ptr<LVMConcreteGroupsViewModel> groupsViewModel) {
  auto list = std::make_shared<LVMConcreteClassSessionSidebarGroupsListViewModel>(std::move(groupsViewModel));
  // A weak reference to the list can exist only once a shared_ptr owns it, so observing starts
  // here and not in the constructor.
  list->start();
  return list;
}

LVMConcreteClassSessionSidebarGroupsListViewModel::LVMConcreteClassSessionSidebarGroupsListViewModel(
    std::shared_ptr<LVMConcreteGroupsViewModel> groupsViewModel)
    : groupsViewModel_(std::move(groupsViewModel)),
      statusSection_(std::make_shared<LVMConcreteClassSessionSidebarGroupsListSectionViewModel>(std::nullopt)),
      appsSection_(std::make_shared<LVMConcreteClassSessionSidebarGroupsListSectionViewModel>(
          LVMLocalizedString("Apps", "Apps section title"))),
      customGroupsSection_(std::make_shared<LVMConcreteClassSessionSidebarGroupsListSectionViewModel>(
          LVMLocalizedString("Groups", "Student groups section title"))) {
  PF_ASSERT_MAIN_THREAD();
  // Checks the member, since the parameter of the same name has already been moved from.
  PF_ASSERT(groupsViewModel_, "Invalid parameter not satisfying: %@", std::string("groupsViewModel"));
}

LVMConcreteClassSessionSidebarGroupsListViewModel::~LVMConcreteClassSessionSidebarGroupsListViewModel() {
  // The callbacks hold the list weakly, so the stored observations do not keep it alive and this
  // destructor can run.
  for (auto& observation : observations_) observation->cancel();
}

void LVMConcreteClassSessionSidebarGroupsListViewModel::start() {
  std::weak_ptr<LVMConcreteClassSessionSidebarGroupsListViewModel> weak =
      weakAs<LVMConcreteClassSessionSidebarGroupsListViewModel>();
  // The initial option runs the callback during registration, so the rows exist before the
  // selection is applied to them below.
  observations_.push_back(
      groupsViewModel_->addObserver("viewModels", PFKeyValueObservingOptionInitial, [weak](const PFKeyValueChange&) {
        if (auto self = weak.lock()) self->updateGroups();
      }));
  observations_.push_back(groupsViewModel_->addObserver("selectedViewModel", PFKeyValueObservingOptionInitial,
                                                        [weak](const PFKeyValueChange&) {
                                                          if (auto self = weak.lock()) self->updateSelectedGroup();
                                                        }));
  // Comes last so that the rows made above are enabled too; they were created while enabled_ was
  // still false.
  setEnabled(true);
}

// MARK: - Rows and sections

void LVMConcreteClassSessionSidebarGroupsListViewModel::updateGroups() {
  // Rows are collected in a new map, so groups that are no longer listed drop out when it replaces
  // allGroups_.
  std::map<std::string, Row> rows;
  for (const auto& groupViewModel : groupsViewModel_->viewModels()) {
    auto kept = allGroups_.find(groupViewModel->identifier());
    // A row is reused only for the very same group view model object, which preserves its flags,
    // buttons and observers. A different object under the same identifier gets a new row.
    if (kept != allGroups_.end() && kept->second->groupViewModel() == groupViewModel) {
      rows.emplace(kept->first, kept->second);
      continue;
    }
    auto row = std::make_shared<LVMConcreteClassSessionSidebarGroupsListGroupViewModel>(groupViewModel);
    row->setDelegate(weakAs<LVMConcreteClassSessionSidebarGroupsListViewModel>());
    // Flags are set before the row reaches a section, so a view does not first see it in its
    // default disabled, unselected state.
    row->setEnabled(isGroupEnabled(*row));
    row->setSelected(isGroupSelected(*row));
    rows.emplace(groupViewModel->identifier(), std::move(row));
  }
  allGroups_ = std::move(rows);
  // Also for kept rows: the ranks, names and counts that order them may have changed.
  rebuildExposedSections();
}

// Returns the status rows that exist, in the fixed order. Remote and nearby depend on each other,
// as do the Tabrix and Varnix groups: if remote is listed without nearby, neither is returned,
// while "all" and "offline" still are.
std::vector<Row> LVMConcreteClassSessionSidebarGroupsListViewModel::visibleStatusGroups() const {
  const auto has = [&](const char* identifier) { return allGroups_.contains(identifier); };
  std::vector<Row> rows;
  for (const auto& identifier : lvmStatusOrder()) {
    auto row = allGroups_.find(identifier);
    if (row == allGroups_.end()) continue;
    if ((identifier == MXKSmartStudentGroupRemoteGroupIdentifier ||
         identifier == MXKSmartStudentGroupNearbyGroupIdentifier) &&
        !(has(MXKSmartStudentGroupRemoteGroupIdentifier) && has(MXKSmartStudentGroupNearbyGroupIdentifier)))
      continue;
    if ((identifier == MXKSmartStudentGroupTabrixGroupIdentifier ||
         identifier == MXKSmartStudentGroupVarnixGroupIdentifier) &&
        !(has(MXKSmartStudentGroupTabrixGroupIdentifier) && has(MXKSmartStudentGroupVarnixGroupIdentifier)))
      continue;
    rows.push_back(row->second);
  }
  return rows;
}

void LVMConcreteClassSessionSidebarGroupsListViewModel::rebuildExposedSections() {
  std::vector<Row> apps;
  std::vector<Row> own;
  // The two tests are independent, and a group that passes neither ends up in no section unless
  // its identifier is one of the status identifiers.
  for (const auto& [identifier, row] : allGroups_) {
    if (row->groupViewModel()->isAppGroup()) apps.push_back(row);
    if (row->groupViewModel()->isTeacherCreatedGroup()) own.push_back(row);
  }
  // The map iterates by identifier and the sort is stable, so rows that tie on every criterion
  // keep identifier order and do not swap places between rebuilds.
  std::stable_sort(apps.begin(), apps.end(), lvmAppGroupPrecedes);
  std::stable_sort(own.begin(), own.end(), lvmOwnGroupPrecedes);
  statusSection_->updateGroupItems(visibleStatusGroups(), false);
  appsSection_->updateGroupItems(std::move(apps), false);
  customGroupsSection_->updateGroupItems(std::move(own), false);
}

LVMSidebarGroupRowRef LVMConcreteClassSessionSidebarGroupsListViewModel::rowWithIdentifier(
    const std::string& identifier) const {
  // Searches all rows, including a status row held back because its partner is absent. The result
  // is null for an unlisted identifier.
  auto row = allGroups_.find(identifier);
  return row == allGroups_.end() ? nullptr : row->second;
}

// MARK: - Selection and enabling

bool LVMConcreteClassSessionSidebarGroupsListViewModel::isGroupSelected(
    const LVMConcreteClassSessionSidebarGroupsListGroupViewModel& row) const {
  const auto& selected = groupsViewModel_->selectedViewModel();
  // Compares view model objects, not identifiers. Outside the desktop build, edit mode hides the
  // selection without changing it in the groups view model, so it shows again when editing ends.
  return selected && selected == row.groupViewModel() && (lvm_isDeskonKestrix() || !editing_);
}

bool LVMConcreteClassSessionSidebarGroupsListViewModel::isGroupEnabled(
    const LVMConcreteClassSessionSidebarGroupsListGroupViewModel& row) const {
  if (!enabled_) return false;
  // What restricts the rows differs by platform: editing the selected group on the desktop build,
  // edit mode elsewhere. While restricted, only teacher-created groups stay enabled, so the "all"
  // row is disabled and an own group is not.
  const bool restricted = lvm_isDeskonKestrix() ? editingSelectedGroup_ : editing_;
  return !restricted || row.isModifiable();
}

void LVMConcreteClassSessionSidebarGroupsListViewModel::updateSelectedGroup() {
  for (const auto& [identifier, row] : allGroups_) row->setSelected(isGroupSelected(*row));
}

void LVMConcreteClassSessionSidebarGroupsListViewModel::updateEnabledGroups() {
  for (const auto& [identifier, row] : allGroups_) row->setEnabled(isGroupEnabled(*row));
}

void LVMConcreteClassSessionSidebarGroupsListViewModel::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  // Has to precede the row updates, because isGroupEnabled reads enabled_.
  setValueAnnouncing("enabled", enabled_, enabled);
  // These accessors create the items and the button on first use, so the call from start() is what
  // makes them.
  editItem()->setEnabled(enabled);
  doneItem()->setEnabled(enabled);
  createGroupButton()->setEnabled(enabled);
  updateSelectedGroup();
  updateEnabledGroups();
}

void LVMConcreteClassSessionSidebarGroupsListViewModel::setEditingSelectedGroup(bool editing) {
  // Repeating the current value does nothing, so the row's being-edited mark changes only on a
  // real switch.
  if (editing == editingSelectedGroup_) return;
  editingSelectedGroup_ = editing;
  updateSelectedGroup();
  updateEnabledGroups();
  // The mark matters later: deleting a row that carries it first cancels the editing. With no
  // selection, or a selected group that has no row, nothing is marked.
  if (const auto& selected = groupsViewModel_->selectedViewModel())
    if (auto row = rowWithIdentifier(selected->identifier())) row->setBeingEdited(editing);
}

void LVMConcreteClassSessionSidebarGroupsListViewModel::sidebarGroupViewModelWasSelected(
    LVMConcreteClassSessionSidebarGroupsListGroupViewModel& row) {
  // The row's own selected flag is not touched here; it follows from the observation of
  // "selectedViewModel". While a group is edited or the list is disabled, the selection stays as
  // it is.
  if (enabled_ && !editing_ && !editingSelectedGroup_) {
    groupsViewModel_->setSelectedViewModel(row.groupViewModel());
    if (compact_) dismissSidebar();
  } else if (compact_ && row.isSelected()) {
    dismissSidebar();
  }
}

// MARK: - Edit mode, reordering, class name

void LVMConcreteClassSessionSidebarGroupsListViewModel::toggleGroupEditing() {
  // Stores the opposite value, so from here on editing_ is the new mode. The rows are updated
  // before the delegate hears of the switch.
  setValueAnnouncing("editing", editing_, !editing_);
  updateSelectedGroup();
  updateEnabledGroups();
  if (!editing_) {
    updateSelectedGroup();
    tellDelegate([&](auto& delegate) { delegate.classSessionSidebarGroupsListViewModelDidEndEditing(*this); });
  } else {
    tellDelegate([&](auto& delegate) { delegate.classSessionSidebarGroupsListViewModelDidBeginEditing(*this); });
  }
}

// `to` is the position the row has after the move. Moving index 0 to 2 in A, B, C, D first leaves
// B, C, D and then gives B, C, A, D, with ranks 0 to 3 in that order. Both indices must lie within
// the section; equal ones change nothing.
void LVMConcreteClassSessionSidebarGroupsListViewModel::moveGroupAtIndex(std::size_t from, std::size_t to) {
  if (from == to) return;
  std::vector<Row> rows = customGroupsSection_->groupItems();
  PF_ASSERT(from < rows.size() && to < rows.size(), "Moving own group %zu to %zu of %zu", from, to, rows.size());
  // Keeps a reference of its own, since the erase below removes the one in the vector.
  Row moved = rows[from];
  rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(from));
  rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(to), moved);
  // Renumbers the whole section, so that sorting by rank in a later rebuild gives this same order
  // even if ranks were missing or equal before.
  for (std::size_t index = 0; index < rows.size(); ++index)
    rows[index]->updateWithDisplayRank(static_cast<std::int64_t>(index));
  // The view already shows the move.
  customGroupsSection_->updateGroupItems(std::move(rows), true);
}

void LVMConcreteClassSessionSidebarGroupsListViewModel::updateCourseName(const std::string& name) {
  // The status section is created without a title, so it has none until the first call. The
  // refresh is requested even if the name is unchanged.
  statusSection_->updateTitle(name);
  if (auto delegate = presentationDelegate_.lock()) delegate->groupsListViewModelWantsRefresh(*this);
}

void LVMConcreteClassSessionSidebarGroupsListViewModel::dismissSidebar() {
  tellDelegate([&](auto& delegate) { delegate.classSessionSidebarGroupsListViewModelWantsDismissSidebar(*this); });
}

void LVMConcreteClassSessionSidebarGroupsListViewModel::createNewGroup() {
  tellDelegate([&](auto& delegate) { delegate.classSessionSidebarGroupsListViewModelWantsCreateNewGroup(*this); });
}

const std::shared_ptr<LVMConcreteButtonViewModel>&
LVMConcreteClassSessionSidebarGroupsListViewModel::createGroupButton() {
  if (!createGroupButton_) {
    std::weak_ptr<LVMConcreteClassSessionSidebarGroupsListViewModel> weak =
        weakAs<LVMConcreteClassSessionSidebarGroupsListViewModel>();
    // The list owns the button and the button owns this action, so the action holds the list
    // weakly; a strong reference would keep both alive forever.
    createGroupButton_ = std::make_shared<LVMConcreteButtonViewModel>(
        LVMLocalizedString("New Group", "Title for new group button in the sidebar"),
        lvm_isDeskonKestrix() ? MXKImages::systemImageNamed("plus.circle") : nullptr, [weak] {
          if (auto self = weak.lock()) self->createNewGroup();
        });
  }
  return createGroupButton_;
}

std::shared_ptr<LVMNavigationToolbarButtonItemViewModel>
LVMConcreteClassSessionSidebarGroupsListViewModel::makeEditingItem(std::string identifier, std::string title) {
  std::weak_ptr<LVMConcreteClassSessionSidebarGroupsListViewModel> weak =
      weakAs<LVMConcreteClassSessionSidebarGroupsListViewModel>();
  // Edit and Done share this action. Each flips the current mode instead of setting a particular
  // one, so triggering either twice returns to the starting mode.
  return LVMNavigationToolbarButtonItemViewModel::itemWithIdentifier(std::move(identifier), std::move(title), nullptr,
                                                                     1, 0, [weak] {
                                                                       if (auto self = weak.lock())
                                                                         self->toggleGroupEditing();
                                                                     });
}

const std::shared_ptr<LVMNavigationToolbarButtonItemViewModel>&
LVMConcreteClassSessionSidebarGroupsListViewModel::editItem() {
  if (!editItem_)
    editItem_ = makeEditingItem("com.vorel.lessonary.class-session.sidebar.navbar.edit-item",
                                LVMLocalizedString("Edit", "Title for auxiliary side bar button when not editing"));
  return editItem_;
}

const std::shared_ptr<LVMNavigationToolbarButtonItemViewModel>&
LVMConcreteClassSessionSidebarGroupsListViewModel::doneItem() {
  if (!doneItem_)
    doneItem_ = makeEditingItem("com.vorel.lessonary.class-session.sidebar.navbar.done-item",
                                LVMLocalizedString("Done", "Title for auxiliary side bar button when editing"));
  return doneItem_;
}

// MARK: - Row actions

template <class Call>
void LVMConcreteClassSessionSidebarGroupsListViewModel::tellDelegate(Call call) {
  // Locking keeps the delegate alive for the length of the call. If it is gone, the request is
  // dropped silently.
  if (auto delegate = delegate_.lock()) call(*delegate);
}

void LVMConcreteClassSessionSidebarGroupsListViewModel::sidebarGroupViewModelWantsRename(
    LVMConcreteClassSessionSidebarGroupsListGroupViewModel& row) {
  tellDelegate([&](auto& delegate) {
    delegate.classSessionSidebarGroupsListViewModelWantsRenameGroup(*this, row.groupViewModel());
  });
}

void LVMConcreteClassSessionSidebarGroupsListViewModel::sidebarGroupViewModelWantsEdit(
    LVMConcreteClassSessionSidebarGroupsListGroupViewModel& row) {
  tellDelegate([&](auto& delegate) {
    delegate.classSessionSidebarGroupsListViewModelWantsEditGroup(*this, row.groupViewModel());
  });
}

void LVMConcreteClassSessionSidebarGroupsListViewModel::sidebarGroupViewModelWantsDelete(
    LVMConcreteClassSessionSidebarGroupsListGroupViewModel& row, std::function<void()> completion) {
  // Editing is cancelled before the deletion starts, while the group is still there to leave. The
  // deletion itself does not depend on the delegate, and the completion is handed to the group
  // view model.
  if (row.isBeingEdited())
    tellDelegate(
        [&](auto& delegate) { delegate.classSessionSidebarGroupsListViewModelWantsCancelEditingSelectedGroup(*this); });
  row.groupViewModel()->deleteGroupWithCompletion(std::move(completion));
}

void LVMConcreteClassSessionSidebarGroupsListViewModel::sidebarGroupViewModelWantsShareURLs(
    LVMConcreteClassSessionSidebarGroupsListGroupViewModel& row, const std::vector<std::string>& urls) {
  tellDelegate([&](auto& delegate) {
    delegate.classSessionSidebarGroupsListViewModelWantsShareURLs(*this, urls, row.groupViewModel());
  });
}

const LVMObservableKeyTable& LVMConcreteClassSessionSidebarGroupsListViewModel::observableKeys() {
  using List = LVMConcreteClassSessionSidebarGroupsListViewModel;
  // Built on the first call and shared by all lists. The names "editing" and "enabled" must match
  // those passed to setValueAnnouncing.
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<List>()
          .key("editing", &List::isEditing)
          .key("enabled", &List::isEnabled)
          // The three sections and the app's name stay for the list's life.
          .key("sections", &List::sections)
          .key("title", &List::title)
          .done("LVMConcreteClassSessionSidebarGroupsListViewModel");
  return table;
}

PFValue LVMConcreteClassSessionSidebarGroupsListViewModel::valueForKey(std::string_view key) const {
  // The table answers for the keys listed above; other keys fall through to the base class.
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMConcreteClassSessionSidebarGroupsListViewModel::keyPathsForValuesAffectingKey(
    std::string_view key) const {
  keys_.keyWillBeObserved(key);
  // No key is declared as computed from another; "editing" and "enabled" are announced where they
  // are set.
  return {};
}

std::optional<std::string> LVMConcreteClassSessionSidebarGroupsListViewModel::title() const {
  if (lvm_isDeskonKestrix()) return std::nullopt;
  return LVMAppNameBridge::appName();
}
