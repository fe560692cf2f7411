/*
 * Keeps the state of the class session's toolbar buttons and turns presses on them into delegate
 * calls. A fixed table gives each command its look and callback, and the factory builds one item
 * per command before it starts observing. A change in the member grid, the shared links or the
 * sidebar mode passes through one rule function, which yields an enabled and a hidden flag per
 * command. Changed flags notify the toolbar's own item observers, which lay out the left and right
 * lists and the More menu again. System menu actions are mapped to the same items, so both routes
 * end in the same delegate callbacks.
 */
#include "LessonaryViewModelKit/session/toolbar/LVMClassSessionNavigationToolbarViewModel.h"

#include <map>

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMConcreteContextMenuElementViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMConcreteContextMenuViewModel.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMAppNameBridge.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"
#include "LessonaryViewModelKit/members/grid/LVMConcreteClassMemberGridViewModel.h"
#include "LessonaryViewModelKit/members/groups/LVMConcreteGroupViewModel.h"
#include "LessonaryViewModelKit/members/groups/LVMConcreteGroupsViewModel.h"
#include "LessonaryViewModelKit/session/shared_links/LVMConcreteSharedLinksViewModel.h"
#include "MentorixKit/client/MXKNonStrscanStrings.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFUUID.h"

// The keys have to match the titles in kItemLooks and the format string in updateSharingItem
// character for character, since those literals are what gets looked up.
LVM_LOCALIZED_TABLE("Localizable", {
  {"Cancel", "Cancel"}, {"Done", "Done"}, {"Open", "Open"}, {"Navigate", "Navigate"}, {"Hide", "Hide"},
  {"Mute", "Mute"}, {"Log Out", "Log Out"}, {"Screens", "Screens"}, {"Students", "Students"}, {"More", "More"},
  {"Share", "Share"}, {"Invite Students", "Invite Students"}, {"Add Students", "Add Students"},
  {"Assign", "Assign"}, {"Unassign", "Unassign"}, {"Select", "Select"}, {"Remove Students", "Remove Students"},
  {"End Class", "End Class"}, {"Connect", "Connect"}, {"Disconnect", "Disconnect"},
  {"Reset Password", "Reset Password"}, {"Beamcast", "Beamcast"}, {"Stop Beamcast", "Stop Beamcast"},
  {"View Screen", "View Screen"}, {"%lu shared items %lu unread items", "%lu shared items %lu unread items"},
});

namespace lvm_session_toolbar {

using Toolbar = LVMClassSessionNavigationToolbarViewModel;
using Delegate = LVMClassSessionNavigationToolbarViewModelDelegate;
using Callback = void (Delegate::*)(Toolbar&);

// One row per item, in the order of Toolbar::Command. Lock and Unlock take
// their titles from the model library's table; More has its own callback.
struct ItemLook {
  // Null sends buildItems to the model library's verbs. It tests only for Lock and gives any other
  // null row the unlock text, so a new row needs a title of its own.
  const char* title;
  const char* comment;
  // Name of a system image. With null the item is built without an image, as for Cancel, Select
  // and Done.
  const char* icon;
  // This and presentation are handed to the item unchanged; nothing else here reads them.
  std::int64_t appearance;
  std::int64_t presentation;
  // Null only for More. selectCommand has to branch off before it dereferences this pointer, so
  // another row with a null callback would need its own branch there too.
  Callback callback;
};

// Rows are found by position alone: buildItems and selectCommand both index with the Command
// value. A row inserted out of step with the enum would give every later command the wrong title
// and callback.
const ItemLook kItemLooks[Toolbar::commandCount] = {
    {"Cancel", "Title of cancel toolbar button", nullptr, 1, 0, &Delegate::classSessionNavigationToolbarViewModelDidSelectCancel},
    {"Select", "Title of the 'Select' toolbar button", nullptr, 1, 0, &Delegate::classSessionNavigationToolbarViewModelDidSelectSelect},
    {"Done", "Edit mode done button title", nullptr, 1, 0, &Delegate::classSessionNavigationToolbarViewModelDidSelectDone},
    {"Open", "Open app button title", "square.stack.3d.up.fill", 0, 0, &Delegate::classSessionNavigationToolbarViewModelDidSelectOpen},
    {"Navigate", "Navigate button title", "brovia", 0, 0, &Delegate::classSessionNavigationToolbarViewModelDidSelectNavigate},
    {nullptr, nullptr, "lock", 0, 0, &Delegate::classSessionNavigationToolbarViewModelDidSelectLock},
    {nullptr, nullptr, "lock.open", 0, 0, &Delegate::classSessionNavigationToolbarViewModelDidSelectUnlock},
    {"Hide", "Hide apps button title", "eye.slash", 0, 0, &Delegate::classSessionNavigationToolbarViewModelDidSelectHide},
    {"Mute", "Mute button title", "speaker.slash", 0, 0, &Delegate::classSessionNavigationToolbarViewModelDidSelectMute},
    {"Log Out", "Log Out button title", "arrow.uturn.backward.circle", 0, 0, &Delegate::classSessionNavigationToolbarViewModelDidSelectLogout},
    // The pair shows the current mode and switches to the other one.
    {"Screens", "Display mode button title indicating current display mode is showing device screens", "square.grid.2x2", 0, 0,
     &Delegate::classSessionNavigationToolbarViewModelDidSelectStudentImagesDisplayMode},
    {"Students", "Display mode button title indicating current display mode is showing student images", "circle.grid.2x2", 0, 0,
     &Delegate::classSessionNavigationToolbarViewModelDidSelectScreensDisplayMode},
    {"More", "Title of the 'More' toolbar button", "ellipsis.circle", 0, 1, nullptr},
    {"Share", "Share button title", "tray", 4, 2, &Delegate::classSessionNavigationToolbarViewModelDidSelectSharing},
    {"Invite Students", "Invite Students button title", "person.crop.circle.badge.plus", 0, 0, &Delegate::classSessionNavigationToolbarViewModelDidSelectInviteStudents},
    {"Add Students", "Add Students button title", "person.crop.circle.badge.plus", 0, 0, &Delegate::classSessionNavigationToolbarViewModelDidSelectAddStudents},
    {"Assign", "Assign button title", "rectangle.badge.person.crop", 0, 0, &Delegate::classSessionNavigationToolbarViewModelDidSelectAssign},
    {"Unassign", "Unassign button title", "rectangle.badge.person.crop", 0, 0, &Delegate::classSessionNavigationToolbarViewModelDidSelectUnassign},
    {"Remove Students", "Title of remove students button", "person.crop.circle.badge.minus", 0, 0, &Delegate::classSessionNavigationToolbarViewModelDidSelectRemove},
    {"End Class", "Title of end class toolbar button", "xmark.circle", 0, 0, &Delegate::classSessionNavigationToolbarViewModelDidSelectEndClass},
    {"Connect", "Title of the 'Connect' toolbar button", "person.nimbra", 0, 0, &Delegate::classSessionNavigationToolbarViewModelDidSelectConnect},
    {"Disconnect", "Title of the 'Disconnect' toolbar button", "nimbra.slash", 0, 0, &Delegate::classSessionNavigationToolbarViewModelDidSelectDisconnect},
    {"Reset Password", "Reset Password button title", "key", 0, 0, &Delegate::classSessionNavigationToolbarViewModelDidSelectResetPassword},
    {"Beamcast", "Beamcast button title", "beamcastvideo", 0, 0, &Delegate::classSessionNavigationToolbarViewModelDidSelectBeamcast},
    {"Stop Beamcast", "Stop Beamcast button title", "beamcastvideo", 0, 0, &Delegate::classSessionNavigationToolbarViewModelDidSelectStopBeamcast},
    {"View Screen", "View Screen button title", "binoculars", 0, 0, &Delegate::classSessionNavigationToolbarViewModelDidSelectViewScreen},
};

// The keys of the grid that the rules read, and the items each one moves.
const std::map<std::string, std::vector<Toolbar::Command>>& selectionReactions() {
  using C = Toolbar::Command;
  // When ruleFor starts to read another grid value for a command, that command must be listed
  // under the value's key, or its item keeps stale flags until some other update reaches it.
  // AddStudents, InviteStudents and EndClass are absent because their rules read nothing from the
  // grid. Being a local static, the map is built on first use.
  static const std::map<std::string, std::vector<C>> reactions = {
      {"selectionCanHideApps", {C::Hide}},
      {"selectionCanOpenApp", {C::Open}},
      {"selectionContainsActiveMembers", {C::Lock, C::Unlock, C::Navigate, C::Mute, C::Beamcast, C::StopBeamcast, C::ViewScreen}},
      {"selectionContainsLockedMembers", {C::Lock, C::Unlock}},
      {"selectionContainsAppLockedMembers", {C::Lock, C::Unlock}},
      {"selectionContainsLocalMember", {C::Lock, C::Unlock, C::Mute}},
      {"classMemberCount", {C::Students, C::Screens, C::Select, C::RemoveStudents, C::Beamcast, C::StopBeamcast, C::ResetPassword, C::ViewScreen}},
      {"selectionCanLogOut", {C::Logout}},
      {"hasSeenMultiUserDevices", {C::Logout}},
      {"displayMode", {C::Screens, C::Students, C::ViewScreen}},
      {"screenObservationAllowed", {C::Screens, C::Students, C::ViewScreen}},
      {"selectionCanConnectRemotely", {C::Connect}},
      {"selectionCanDisconnect", {C::Disconnect}},
      {"selectionAssignmentState", {C::Assign, C::Unassign}},
      {"hasDeviceGroups", {C::Assign, C::Unassign}},
      {"selectionContainsVorelID", {C::ResetPassword}},
      {"selectionCanBeamcast", {C::Beamcast, C::StopBeamcast}},
      {"selectionContainsBeamcastingMember", {C::Beamcast, C::StopBeamcast}},
      {"selecting", {C::Done, C::Lock, C::Unlock, C::Hide, C::Open, C::Navigate, C::Mute, C::Logout, C::Select, C::Share,
                     C::Cancel, C::More, C::RemoveStudents, C::ResetPassword, C::Beamcast, C::StopBeamcast, C::ViewScreen}},
  };
  return reactions;
}

// Keys after whose change the menu bar rebuilds (check marks, titles).
bool rebuildsMenuBar(const std::string& key) {
  // These values decide which of a pair applies, such as Lock or Unlock and Assign or Unassign, or
  // which display mode is checked.
  return key == "selectionContainsLockedMembers" || key == "selectionContainsAppLockedMembers" ||
         key == "displayMode" || key == "screenObservationAllowed" || key == "selectionAssignmentState" ||
         key == "hasDeviceGroups";
}

// Menu-bar actions and the item each selects.
const std::map<std::string, Toolbar::Command>& menuActions() {
  using C = Toolbar::Command;
  // The two view actions look crossed but are not: the Screens item is shown while screens are
  // displayed, and pressing it asks for student images, so "viewAsStudents" maps to Screens and
  // "viewAsScreens" to Students. "invite" is missing because commandForMenuAction picks its item
  // at run time.
  static const std::map<std::string, C> actions = {
      {"openApp", C::Open}, {"navigate", C::Navigate}, {"hideApps", C::Hide}, {"lock", C::Lock},
      {"unlock", C::Unlock}, {"mute", C::Mute}, {"connect", C::Connect}, {"disconnect", C::Disconnect},
      {"endClass", C::EndClass}, {"assignSlatexes", C::Assign}, {"unassignSlatexes", C::Unassign},
      {"logOutSlatexes", C::Logout}, {"viewAsStudents", C::Screens}, {"viewAsScreens", C::Students},
      {"showInbox", C::Share}, {"removeStudent", C::RemoveStudents}, {"resetPassword", C::ResetPassword},
      {"beamcast", C::Beamcast}, {"viewScreen", C::ViewScreen},
  };
  return actions;
}

}  // namespace lvm_session_toolbar

using namespace lvm_session_toolbar;

// Toolbars should be made here and not with the constructor alone, which leaves them without
// items, observers or menu delegate. The system menu and groups may be null; the grid and shared
// links may not.
std::shared_ptr<Toolbar>
Toolbar::viewModelWithStudentAddTypeIsRemoteConnectableSelectionStateProviderSharedLinksViewModelSystemMenuViewModelGroupsViewModel(
    std::int64_t studentAddType, bool isRemoteConnectable,
    std::shared_ptr<LVMConcreteClassMemberGridViewModel> selectionStateProvider,
    std::shared_ptr<LVMSharedLinksViewModel> sharedLinksViewModel,
    std::shared_ptr<LVMSystemMenuViewModel> systemMenuViewModel, std::shared_ptr<LVMConcreteGroupsViewModel> groupsViewModel) {
  auto toolbar = std::make_shared<Toolbar>(studentAddType, isRemoteConnectable, std::move(selectionStateProvider),
                                           std::move(sharedLinksViewModel), std::move(systemMenuViewModel),
                                           std::move(groupsViewModel));
  // This can't move into the constructor: it needs a weak reference to the toolbar, which exists
  // only once a shared_ptr owns the object. It also has to come before startObserving, which
  // attaches observers to the items made here.
  toolbar->buildItems();
  if (toolbar->systemMenuViewModel_) toolbar->systemMenuViewModel_->addDelegate(toolbar);
  toolbar->startObserving();
  toolbar->updateAllItems();
  // Flag changes in updateAllItems already trigger this through the item observers, but if no flag
  // differed from its initial value, nothing would have laid out the lists. The explicit call
  // covers that case.
  toolbar->updateExposedProperties();
  return toolbar;
}

Toolbar::LVMClassSessionNavigationToolbarViewModel(std::int64_t studentAddType, bool isRemoteConnectable,
                                                   std::shared_ptr<LVMConcreteClassMemberGridViewModel> selectionStateProvider,
                                                   std::shared_ptr<LVMSharedLinksViewModel> sharedLinksViewModel,
                                                   std::shared_ptr<LVMSystemMenuViewModel> systemMenuViewModel,
                                                   std::shared_ptr<LVMConcreteGroupsViewModel> groupsViewModel)
    : remoteConnectable_(isRemoteConnectable),
      studentAddType_(studentAddType),
      selectionStateProvider_(std::move(selectionStateProvider)),
      sharedLinksViewModel_(std::move(sharedLinksViewModel)),
      systemMenuViewModel_(std::move(systemMenuViewModel)),
      groupsViewModel_(std::move(groupsViewModel)) {
  // Both are dereferenced without a null test throughout the class, unlike systemMenuViewModel_
  // and groupsViewModel_, which are tested before use.
  PF_PARAMETER_ASSERT(selectionStateProvider_ != nullptr);
  PF_PARAMETER_ASSERT(sharedLinksViewModel_ != nullptr);
}

Toolbar::~LVMClassSessionNavigationToolbarViewModel() = default;

// Appends the items in Command order, which is what lets the other methods write allItems_[Share].
// It must run once only, as a second run would append a second set and break the size test in
// updateExposedProperties.
void Toolbar::buildItems() {
  std::weak_ptr<Toolbar> weak = sharedAs<Toolbar>();
  const auto& texts = MXKNonStrscanStrings::strings();
  for (std::size_t index = 0; index < commandCount; ++index) {
    const auto& look = kItemLooks[index];
    std::string title = look.title ? LVMLocalizedString(look.title, look.comment)
                                   : (index == Lock ? texts.lockVerb() : texts.unlockVerb());
    const auto command = static_cast<Command>(index);
    allItems_.push_back(LVMNavigationToolbarButtonItemViewModel::itemWithIdentifier(
        PFUUID::UUID().UUIDString(), std::move(title), look.icon ? MXKImages::systemImageNamed(look.icon) : nullptr,
        look.appearance, look.presentation, [weak, command] {
          // The toolbar owns its items and each item owns this closure, so a strong capture would
          // form a cycle that keeps both alive. A press after the toolbar is gone does nothing.
          if (auto self = weak.lock()) self->selectCommand(command);
        }));
  }
  // End Class has no rule of its own: always there, always usable.
  allItems_[EndClass]->setEnabled(true);
  toggleSidebarItem_ = LVMNavigationToolbarButtonItemViewModel::toggleSidebarItem();
  flexibleSpaceItem_ = LVMNavigationToolbarButtonItemViewModel::flexibleSpaceItem();
}

// Registers three groups of observers: grid values feed the rules, shared link counts feed the
// Share item, and the items' own flags feed the layout. The callbacks hold a bare this, so they
// must not run once the toolbar is destroyed; their tokens are kept in observations_.
void Toolbar::startObserving() {
  auto& grid = *selectionStateProvider_;
  for (const auto& [key, commands] : selectionReactions()) {
    (void)commands;
    // The key is copied into the closure so that selectionValueDidChange can look up the same
    // entry again.
    observations_.push_back(grid.addObserver(key, PFKeyValueObservingOptionNew,
                                             [this, key = key](const PFKeyValueChange&) { selectionValueDidChange(key); }));
  }
  // A new set of selected members is handled as a change of "selecting", because rules such as
  // RemoveStudents, ViewScreen and ResetPassword depend on how many members are selected. The key
  // has no entry of its own in selectionReactions.
  observations_.push_back(grid.addObserver("selectedClassMembers", PFKeyValueObservingOptionNew,
                                           [this](const PFKeyValueChange&) { selectionValueDidChange("selecting"); }));
  for (const char* key : {"countOfUnreadSharedItems", "countOfAllSharedItems"})
    observations_.push_back(sharedLinksViewModel_->addObserver(key, PFKeyValueObservingOptionNew,
                                                               [this](const PFKeyValueChange&) { updateSharingItem(); }));
  for (const auto& item : allItems_)
    for (const char* key : {"enabled", "hidden"})
      observations_.push_back(
          item->addObserver(key, PFKeyValueObservingOptionNew, [this](const PFKeyValueChange&) { updateExposedProperties(); }));
}

// The key must be in selectionReactions, since at() throws for an unknown one. Callers pass either
// a key from that map or the literal "selecting".
void Toolbar::selectionValueDidChange(const std::string& key) {
  update(selectionReactions().at(key));
  if (key == "selecting") updateSharingItem();
  // Comes after update so that a menu asking for titles or availability finds the new item flags.
  if (rebuildsMenuBar(key) && systemMenuViewModel_) systemMenuViewModel_->setNeedsRebuild();
}

// True only in a selection that can be cancelled. While it holds, Cancel is shown and most actions
// on members are disabled, More included.
bool Toolbar::isSelectingAndConfirmable() const {
  return selectionStateProvider_->isSelecting() && selectionStateProvider_->isCancelable();
}

// One selected member counts only in selection mode; a single member left in the list outside that
// mode gives false.
bool Toolbar::isOneSelected() const {
  return selectionStateProvider_->isSelecting() && selectionStateProvider_->selectedClassMembers().size() == 1;
}

// Computes the pair {enabled, hidden} from current state without changing anything, so it can be
// called at any time and in any order. The flags are independent: an item may be visible but
// disabled, or enabled but hidden.
Toolbar::Rule Toolbar::ruleFor(Command command) const {
  const auto& p = *selectionStateProvider_;
  const bool selecting = p.isSelecting();
  const bool confirmable = isSelectingAndConfirmable();
  const bool editing = editingSidebar_;
  const bool one = isOneSelected();
  const auto count = p.classMemberCount();
  const bool active = p.selectionContainsActiveMembers();
  const bool local = p.selectionContainsLocalMember();
  // Either kind of lock makes Unlock the visible half of the pair. With one locked and one
  // unlocked member selected, locked is true, so Lock is hidden and Unlock is shown.
  const bool locked = p.selectionContainsLockedMembers() || p.selectionContainsAppLockedMembers();
  const auto mode = p.displayMode();
  const bool observing = p.screenObservationAllowed();
  // Shared by Lock, Unlock and Mute. canPerformSystemMenuAction repeats the same condition for the
  // menu bar, so the two have to change together.
  const bool lockable = active && !confirmable && local && !editing;
  switch (command) {
    case Cancel: return {true, !confirmable};
    case Done: return {true, !selecting};
    // Stays enabled during a selection even when the class has no members, but is hidden then,
    // with Done shown in its place.
    case Select: return {selecting || count > 0, selecting};
    case Open: return {p.selectionCanOpenApp() && !confirmable && !editing, false};
    case Navigate: return {active && !confirmable && !editing, false};
    case Hide: return {p.selectionCanHideApps() && !confirmable && !editing, false};
    case Lock: return {lockable, locked};
    case Unlock: return {lockable, !locked};
    case Mute: return {lockable, false};
    case Logout:
      return {p.selectionCanLogOut() && !confirmable && !editing,
              !p.hasSeenMultiUserDevices() || confirmable || studentAddType_ == 1};
    case More: return {!confirmable, false};
    case Share: return {!selecting && sharedLinksViewModel_->countOfAllSharedItems() >= 1 && !editing, false};
    case RemoveStudents:
      return {count >= 1 && !editing && (!selecting || !p.selectedClassMembers().empty()), studentAddType_ == 0};
    // Mode 2 shows Screens and mode 0 shows Students, so the two are never visible together, and
    // any other mode hides both. Without permission to observe screens both are hidden too, except
    // during a cancelable selection.
    case Screens: return {count >= 1, mode != 2 || (!observing && !confirmable)};
    case Students: return {count >= 1, mode != 0 || (!observing && !confirmable)};
    case Connect: return {p.selectionCanConnectRemotely() && !editing, !remoteConnectable_};
    case Disconnect: return {p.selectionCanDisconnect() && !editing, !remoteConnectable_};
    // studentAddType_ picks among the roster items: 0 hides Add, Invite and Remove; 1 shows Invite
    // and Remove; 2 shows Add and Remove.
    case AddStudents: return {!editing, studentAddType_ != 2};
    case InviteStudents: return {!editing, studentAddType_ != 1};
    case Assign:
      // With device groups present, state 0 gives an enabled Assign and 1 gives Unassign instead.
      // Any other state, say 2, leaves Assign visible but disabled and Unassign hidden. Without
      // device groups both are hidden.
      return {p.selectionAssignmentState() == 0, !p.hasDeviceGroups() || p.selectionAssignmentState() == 1};
    case Unassign:
      return {p.selectionAssignmentState() == 1, !p.hasDeviceGroups() || p.selectionAssignmentState() != 1};
    case ResetPassword: return {true, !one || !p.selectionContainsVorelID()};
    // Beamcast and Stop Beamcast swap on whether the selection holds a beamcasting member, and
    // both are hidden unless exactly one member is selected.
    case Beamcast: return {active && local && p.selectionCanBeamcast(), !one || p.selectionContainsBeamcastingMember()};
    case StopBeamcast:
      return {active && local && p.selectionContainsBeamcastingMember(), !one || !p.selectionContainsBeamcastingMember()};
    case ViewScreen: return {active && observing, !one};
    case EndClass:
    case commandCount: break;
  }
  return {true, false};
}

// Writes a flag only when it differs. The item observers run the whole layout again, and
// updateMoreMenu calls back into this method, so the comparison is what ends that loop.
void Toolbar::update(const std::vector<Command>& commands) {
  for (auto command : commands) {
    const auto rule = ruleFor(command);
    const auto& item = allItems_[command];
    if (item->isEnabled() != rule.enabled) item->setEnabled(rule.enabled);
    if (item->isHidden() != rule.hidden) item->setHidden(rule.hidden);
  }
}

// Lists every command except EndClass, whose flags are set once in buildItems. A new command with
// a rule has to be added here to get its first state.
void Toolbar::updateAllItems() {
  update({Assign, Unassign, Lock, Unlock, Open, Navigate, More, Mute, Select, Hide, Logout, Share, Cancel, Done,
          RemoveStudents, Connect, Disconnect, AddStudents, InviteStudents, ResetPassword, Beamcast, StopBeamcast,
          ViewScreen, Screens, Students});
  updateSharingItem();
}

void Toolbar::updateSharingItem() {
  update({Share});
  const auto& item = allItems_[Share];
  const auto all = sharedLinksViewModel_->countOfAllSharedItems();
  const auto unread = sharedLinksViewModel_->countOfUnreadSharedItems();
  // No unread items give an empty string, not an empty optional; 3 unread give "3".
  std::optional<std::string> side = unread >= 1 ? std::to_string(unread) : std::string();
  if (item->sideDetailText() != side) item->setSideDetailText(std::move(side));
  // The total comes first, then the unread count: 5 and 2 give "5 shared items 2 unread items" in
  // the untranslated text. The argument order has to follow the format string.
  auto accessibility = PFFormat(LVMLocalizedString("%lu shared items %lu unread items", ""), all, unread);
  if (item->accessibilityString() != accessibility) item->setAccessibilityString(std::move(accessibility));
}

void Toolbar::setCompact(bool compact) {
  if (compact == compact_) return;
  compact_ = compact;
  update({Students, Screens, Open, Navigate, Share, More});
  // The lists depend on compact_ directly, while item flags may stay as they were and trigger no
  // observer, so the layout has to be asked for here.
  updateExposedProperties();
}

void Toolbar::setEditingSidebar(bool editing) {
  if (editing == editingSidebar_) return;
  editingSidebar_ = editing;
  // No layout call is needed: editingSidebar_ affects the lists only through item flags, whose
  // observers run the layout.
  updateAllItems();
}

// Keeps the order of the given commands, so the argument lists in the callers decide the order on
// screen. Disabled items stay in; only hidden ones are dropped.
Toolbar::Items Toolbar::visible(std::initializer_list<Command> commands) const {
  Items items;
  for (auto command : commands)
    if (!allItems_[command]->isHidden()) items.push_back(allItems_[command]);
  return items;
}

void Toolbar::updateExposedProperties() {
  if (allItems_.size() != commandCount) return;  // still building
  Items left, right;
  // This platform is tested first, so compact_ does not change its bars, though updateMoreMenu
  // still reads it. Cancel sits on the right here and on the left elsewhere.
  if (lvm_isDeskonKestrix()) {
    left = {toggleSidebarItem_, flexibleSpaceItem_};
    for (auto& item : visible({Open, Navigate, Share})) left.push_back(item);
    right = visible({Students, Screens, Hide, Lock, Unlock, Mute, More, Cancel, Select, Done});
  } else if (compact_) {
    left = visible({Cancel});
    right = visible({More, Select, Done});
  } else {
    left = visible({Cancel, Open, Navigate, Share});
    right = visible({Students, Screens, Hide, Lock, Unlock, Mute, More, Select, Done});
  }
  // The lists compare shared pointers, so they are announced only when an item enters, leaves or
  // moves. A changed title or enabled flag inside an item does not count.
  if (left != leftItems_) setValueAnnouncing(LVMNavigationToolbarLeftItemsKey, leftItems_, std::move(left));
  if (right != rightItems_) setValueAnnouncing(LVMNavigationToolbarRightItemsKey, rightItems_, std::move(right));
  // Runs even when both lists are unchanged, because the menu elements copy each item's enabled
  // flag and would otherwise go stale.
  updateMoreMenu();
}

// Gathers the visible overflow items into four sections: roster, connection, actions and End
// Class. A compact toolbar also puts the items that left its bars in front of the third section,
// for example Open and Mute.
void Toolbar::updateMoreMenu() {
  Sections sections{visible({InviteStudents, AddStudents, RemoveStudents}), visible({Connect, Disconnect}), {},
                    visible({EndClass})};
  if (compact_) sections[2] = visible({Open, Navigate, Share, Students, Screens, Hide, Lock, Unlock, Mute});
  for (auto& item : visible({ViewScreen, Beamcast, StopBeamcast, Assign, Unassign, Logout, ResetPassword}))
    sections[2].push_back(item);
  // Stored before any return, because selectCommand hands these sections to the delegate when More
  // is pressed.
  moreMenuActions_ = std::move(sections);

  const auto& more = allItems_[More];
  // A changed flag here notifies the item observer and enters updateExposedProperties again. The
  // nested pass finds the flags already matching at this point, so it goes no deeper.
  update({More});
  if (compact_) {
    // Compact mode clears the menu; the actions then reach the delegate as a flat list through
    // selectCommand.
    if (more->menu()) more->setMenu(nullptr);
    return;
  }
  LVMContextMenuViewModel::Sections menuSections;
  for (const auto& section : moreMenuActions_) {
    LVMContextMenuViewModel::Section elements;
    for (const auto& item : section) {
      // The menu hangs on the More item, which the toolbar owns beside the others, so its closures
      // refer to their items weakly and do not extend their lives.
      std::weak_ptr<LVMNavigationToolbarButtonItemViewModel> weakItem = item;
      elements.push_back(std::make_shared<LVMConcreteContextMenuElementViewModel>(
          item->title(), item->icon(), item->identifier(), item->isEnabled(), item == allItems_[EndClass], [weakItem] {
            if (auto target = weakItem.lock()) target->select();
          }));
    }
    menuSections.push_back(std::move(elements));
  }
  auto menu = LVMConcreteContextMenuViewModel::menuWithElementViewModels(menuSections);
  auto current = std::dynamic_pointer_cast<LVMConcreteContextMenuViewModel>(more->menu());
  // Layout runs often, so a menu is replaced only when the new one differs. The cast gives null
  // for a missing menu or one of another type, and both are replaced.
  if (!current || !current->isEqualToViewModel(menu.get())) more->setMenu(std::move(menu));
}

// The single exit for item presses, including those that start in the More menu or the menu bar.
// It must be called on the main thread, and without a living delegate the press is dropped.
void Toolbar::selectCommand(Command command) {
  PF_ASSERT_MAIN_THREAD();
  auto delegate = delegate_.lock();
  if (!delegate) return;
  if (command == More) {
    Items flattened;
    // Section borders are lost here: the delegate gets one list in section order, with End Class
    // last when it is visible.
    for (const auto& section : moreMenuActions_) flattened.insert(flattened.end(), section.begin(), section.end());
    return delegate->classSessionNavigationToolbarViewModelDidSelectMoreWithActions(*this, flattened);
  }
  (delegate.get()->*kItemLooks[command].callback)(*this);
}

// With no groups or no selected group the result is an engaged optional holding an empty string,
// not nullopt.
std::optional<std::string> Toolbar::title() const {
  if (!groupsViewModel_ || !groupsViewModel_->selectedViewModel()) return std::string();
  return groupsViewModel_->selectedViewModel()->groupName();
}

// Created on first request and then reused, so callers get the same item each time and the app
// name is read only once. Its identifier is fixed, unlike the random ones in buildItems.
Toolbar::ItemRef Toolbar::backButtonItem() const {
  if (!backButtonItem_)
    backButtonItem_ = LVMNavigationToolbarButtonItemViewModel::backButtonItemWithIdentifierTitle(
        "class-session-back-button", LVMAppNameBridge::appName());
  return backButtonItem_;
}

bool Toolbar::canPerformToolbarItem(const ItemRef& item) const { return item && item->isEnabled() && !item->isHidden(); }

std::optional<Toolbar::Command> Toolbar::commandForMenuAction(const std::string& action) const {
  // Add Students wins when it can be performed. Otherwise the answer is InviteStudents even if
  // that is unavailable too, so availability has to be tested separately.
  if (action == "invite") return canPerformToolbarItem(allItems_[AddStudents]) ? AddStudents : InviteStudents;
  auto found = menuActions().find(action);
  if (found == menuActions().end()) return std::nullopt;
  return found->second;
}

bool Toolbar::canPerformSystemMenuAction(const std::string& action) const {
  const auto& p = *selectionStateProvider_;
  // Lock and Unlock are judged by the selection, not by item visibility. A selection with both
  // locked and unlocked members can enable both menu entries, while the toolbar shows only Unlock.
  const bool lockable = p.selectionContainsActiveMembers() && !isSelectingAndConfirmable() &&
                        p.selectionContainsLocalMember() && !editingSidebar_;
  if (action == "lock") return lockable && p.selectionContainsUnlockedMembers();
  if (action == "unlock") return lockable && p.selectionContainsLockedMembers();
  if (action == "invite")
    return canPerformToolbarItem(allItems_[InviteStudents]) || canPerformToolbarItem(allItems_[AddStudents]);
  // Only one item of the pair is visible at a time, so testing either one keeps both menu entries
  // usable, including the one for the current mode.
  if (action == "viewAsStudents" || action == "viewAsScreens")
    return canPerformToolbarItem(allItems_[Students]) || canPerformToolbarItem(allItems_[Screens]);
  auto command = commandForMenuAction(action);
  // An action with no command yields false here.
  return command && canPerformToolbarItem(allItems_[*command]);
}

// Does not test availability itself; targetForSystemMenuAction does that by returning null for an
// action that cannot be performed. Unknown actions are ignored.
void Toolbar::performSystemMenuAction(const std::string& action) {
  if (auto command = commandForMenuAction(action)) allItems_[*command]->select();
}

std::shared_ptr<LVMSystemMenuElementPerforming> Toolbar::targetForSystemMenuAction(const std::string& action) {
  if (!canPerformSystemMenuAction(action)) return nullptr;
  return sharedAs<Toolbar>();
}

// Mode 2 checks the screens entry and mode 0 the students entry; other modes check neither.
bool Toolbar::isElementWithActionCheckmarked(const std::string& action) const {
  const auto mode = selectionStateProvider_->displayMode();
  return (action == "viewAsScreens" && mode == 2) || (action == "viewAsStudents" && mode == 0);
}

std::optional<std::string> Toolbar::systemMenuViewModelCustomTitleForElementWithAction(LVMSystemMenuViewModel&,
                                                                                       const std::string& action) {
  // Add type 1 keeps the menu's own title for "invite"; the other types borrow the Add Students
  // title, so menu and toolbar use the same wording.
  if (action == "invite" && studentAddType_ != 1) return allItems_[AddStudents]->title();
  return std::nullopt;
}

const LVMObservableKeyTable& Toolbar::observableKeys() {
  // The title is the name of the group shown, followed through the groups
  // list, then the group.
  const auto shownGroup = [](const Toolbar& toolbar) -> LVMConcreteGroupViewModelRef {
    return toolbar.groupsViewModel_ ? toolbar.groupsViewModel_->selectedViewModel() : nullptr;
  };
  // The title depends on two hops: a new selection in "groups" changes the shown group, and that
  // group's name changes the title. The two links supply the objects at which each hop is
  // observed, so a rename and a switch of group both reach the title. The table is built once and
  // shared by all toolbars.
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Toolbar>()
          .key(LVMNavigationToolbarLeftItemsKey, &Toolbar::leftItems)
          .key(LVMNavigationToolbarRightItemsKey, &Toolbar::rightItems)
          .key("shownGroupViewModel", shownGroup, {"groups.selectedViewModel"})
          .key(LVMNavigationToolbarTitleKey,
               [](const Toolbar& toolbar) { return toolbar.title().value_or(std::string()); },
               {"shownGroupViewModel.groupName"})
          .link("groups", [](const Toolbar& toolbar) -> PFObservable* { return toolbar.groupsViewModel_.get(); })
          .link("shownGroupViewModel",
                [shownGroup](const Toolbar& toolbar) -> PFObservable* { return shownGroup(toolbar).get(); })
          .done("LVMClassSessionNavigationToolbarViewModel");
  return table;
}

std::set<std::string> Toolbar::keyPathsForValuesAffectingKey(std::string_view key) const {
  // Passes the key to keys_ before observation starts and returns no key paths, as the title's
  // dependencies are declared in the table above.
  keys_.keyWillBeObserved(key);
  return {};
}

PFValue Toolbar::valueForKey(std::string_view key) const {
  // Keys the table does not know fall through to the base class.
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}
