/*
 * Keeps the listed and the selected members of a class session and derives from them the flags and
 * counts that say which actions apply. A change to the session's members, the group, its students,
 * a selected member's name or the sort order schedules one rebuild of the list on the main run
 * loop. The rebuild filters, sorts, carries a selection of everyone along and refreshes the flags.
 * Other watched changes of a selected member refresh the flags directly. Objects are made through
 * the static initializers, because start takes weak references to the object and so needs it to be
 * owned already.
 */
#include "LessonaryViewModelKit/members/selection/LVMClassMemberSelectionController.h"

#include <set>

#include "LessonaryViewModelKit/foundation/analytics/LVMAnalyticsAdditions.h"
#include "LessonaryViewModelKit/foundation/analytics/LVMUsageStatistics.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/members/selection/LVMClassMemberPlatform.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKStudentGroup.h"
#include "MentorixKit/client/MXKClassMemberSorter.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/client/MXKSmartStudentGroup.h"
#include "MentorixKit/protocol/MXKProfileConnection.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFUUID.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"

namespace {

// What is watched of every selected member.
const std::vector<std::string>& classMemberKVOProperties() {
  // The two names lead to a rebuild of the sorted list; the other keys are inputs of the selection
  // flags and only cause those to be worked out again.
  static const std::vector<std::string> properties{"online",   "loginState", "lockState",    "ephemeralMultiUser",
                                                   "appLocked", "vorelID",   "phoneticName", "fullName",
                                                   "beamcasting", "platform", "deviceCapabilities"};
  return properties;
}

// This is a mask, not a bit index: capabilities 6 contain it (6 & 4 is 4), capabilities 3 do not
// (3 & 4 is 0).
constexpr std::int64_t kHideAppsCapability = 4;
constexpr std::int64_t kTemporaryEnrollmentState = 3;

}  // namespace

const char* LVMClassMemberSelectionController::flagKey(Flag flag) {
  // The entries must stay in the order of the Flag enumerators, since a flag is used directly as
  // the index. An entry out of place would announce and expose one flag under another's key.
  static const char* const keys[flagCount] = {
      "selectionContainsActiveMembers",    "selectionContainsLockedMembers", "selectionContainsUnlockedMembers",
      "selectionContainsAppLockedMembers", "selectionContainsVorelID",       "selectionContainsBeamcastingMember",
      "selectionContainsLocalMember",      "selectionCanBeamcast",           "selectionCanHideApps",
      "selectionCanOpenApp",               "selectionCanLogOut",             "selectionCanConnectRemotely",
      "selectionCanDisconnect"};
  return keys[flag];
}

std::shared_ptr<LVMClassMemberSelectionController> LVMClassMemberSelectionController::initWithSessionControllerObservesSelection(
    std::shared_ptr<MXKClassSessionController> controller, bool observesSelection) {
  PF_ASSERT(controller, "Invalid parameter not satisfying: %@", std::string("classSessionController"));
  auto selection = std::make_shared<LVMClassMemberSelectionController>(std::move(controller), observesSelection);
  selection->start();
  return selection;
}

std::shared_ptr<LVMClassMemberSelectionController> LVMClassMemberSelectionController::initWithSelectionController(
    const std::shared_ptr<LVMClassMemberSelectionController>& other) {
  PF_ASSERT(other, "Invalid parameter not satisfying: %@", std::string("selectionController"));
  auto copy = initWithSessionControllerObservesSelection(other->controller_, other->observesSelection_);
  // The list is copied straight into the field before the setters run, because setSelectedGroup
  // and setSelectedClassMembers compare its size with the selection's. With 5 listed and 5
  // selected the copy also counts as having everyone selected; against a list that was still empty
  // it would not.
  copy->classMembers_ = other->classMembers_;
  copy->setSelectedGroup(other->selectedGroup_);
  copy->setSelectedClassMembers(other->selected_);
  copy->setSortDescriptors(other->sortDescriptors_);
  copy->setDisplayMode(other->displayMode_);
  copy->setIsSelecting(other->selecting_);
  return copy;
}

void LVMClassMemberSelectionController::setIsSelecting(bool selecting) {
  if (selecting != selecting_) setValueAnnouncing("selecting", selecting_, selecting);
}

std::shared_ptr<PFObject> LVMClassMemberSelectionController::copy() const {
  // The copy shares the session controller but registers its own observations through start. The
  // const cast is needed for the parameter type only; the source is just read.
  return initWithSelectionController(
      std::const_pointer_cast<LVMClassMemberSelectionController>(sharedAs<const LVMClassMemberSelectionController>()));
}

LVMClassMemberSelectionController::LVMClassMemberSelectionController(std::shared_ptr<MXKClassSessionController> controller,
                                                                     bool observesSelection)
    : controller_(std::move(controller)),
      observesSelection_(observesSelection),
      sortDescriptors_(MXKClassMemberSorter::defaultSortDescriptors()) {
  PF_ASSERT_MAIN_THREAD();
  PF_ASSERT(controller_, "Invalid parameter not satisfying: %@", std::string("classSessionController"));
}

LVMClassMemberSelectionController::~LVMClassMemberSelectionController() {
  // The tokens are cancelled here because the session controller, the group and the members can
  // outlive this object.
  for (auto& token : controllerObservations_) token->cancel();
  for (auto& token : memberObservations_) token->cancel();
  if (groupObservation_) groupObservation_->cancel();
  LSKRestrictionsObserver::sharedObserver().removeDelegate(this);
}

void LVMClassMemberSelectionController::start() {
  std::weak_ptr<LVMClassMemberSelectionController> weak = sharedAs<LVMClassMemberSelectionController>();
  // "course" and "active" themselves are announced through the key list.
  controllerObservations_.push_back(
      controller_->addObserver("course", PFKeyValueObservingOptionInitial, [weak](const PFKeyValueChange&) {
        if (auto self = weak.lock()) self->updateHasDeviceGroups();
      }));
  controllerObservations_.push_back(controller_->addObserver("classMembers", 0, [weak](const PFKeyValueChange&) {
    if (auto self = weak.lock()) self->scheduleUpdateClassMembers();
  }));
  // Choosing the group of all members also schedules the first fill of the list. A caller that
  // needs the members at once uses forceLoadClassMembers.
  setSelectedGroup(controller_->groupWithIdentifier(MXKSmartStudentGroupAllGroupIdentifier));
  LSKRestrictionsObserver::sharedObserver().addDelegate(sharedAs<LVMClassMemberSelectionController>());
  updateScreenObservationAllowed();
}

std::shared_ptr<MXKCourse> LVMClassMemberSelectionController::course() const { return controller_->course(); }
bool LVMClassMemberSelectionController::isActive() const { return controller_->isActive(); }

void LVMClassMemberSelectionController::updateHasDeviceGroups() {
  auto course = controller_->course();
  // A missing course, a missing identifier list and an empty list all count as having no device
  // groups.
  const bool has = course && course->deviceGroupIdentifiers() && !course->deviceGroupIdentifiers()->empty();
  if (has != hasDeviceGroups_) setValueAnnouncing("hasDeviceGroups", hasDeviceGroups_, has);
}

// MARK: - Group, selection, sort

void LVMClassMemberSelectionController::setSelectedGroup(std::shared_ptr<MXKStudentGroup> group) {
  if (group == selectedGroup_) return;
  if (groupObservation_) groupObservation_->cancel();
  groupObservation_.reset();
  // Clearing the group while the selection is as large as the list falls back to the group of all
  // members: with 8 of 8 selected that group is chosen, with 3 of 8 the group stays null. A null
  // group leaves the list unfiltered.
  if (!group && classMembers_.size() == selected_.size())
    group = controller_->groupWithIdentifier(MXKSmartStudentGroupAllGroupIdentifier);
  if (group != selectedGroup_) setValueAnnouncing("selectedGroup", selectedGroup_, group);
  // The old observation was cancelled above, so it is added again even when the fallback picked
  // the group that was already selected.
  if (selectedGroup_) {
    std::weak_ptr<LVMClassMemberSelectionController> weak = sharedAs<LVMClassMemberSelectionController>();
    groupObservation_ = selectedGroup_->addObserver("studentIdentifiers", 0, [weak](const PFKeyValueChange&) {
      if (auto self = weak.lock()) self->scheduleUpdateClassMembers();
    });
  }
  scheduleUpdateClassMembers();
}

void LVMClassMemberSelectionController::setSelectedClassMembers(std::vector<MXKClassMemberRef> members) {
  if (members == selected_) return;
  // Sizes alone decide whether everyone is selected, and the next rebuild relies on it. With 5 of
  // 5 selected, a sixth member who joins is selected too; with 4 of 5 the selection stays at those
  // four.
  allSelection_ = members.size() == classMembers_.size();
  for (auto& token : memberObservations_) token->cancel();
  memberObservations_.clear();
  // Observers of this key run before the flags are worked out, so during this notice the flags
  // still describe the previous selection.
  setValueAnnouncing("selectedClassMembers", selected_, std::move(members));
  observeSelectedMembers();
  updateClassMemberSelectionProperties();
}

void LVMClassMemberSelectionController::observeSelectedMembers() {
  // Without observation no member is watched and updateClassMemberSelectionProperties returns at
  // once, so the flags and counts keep their initial values. With it, each selected member costs
  // one observation per key: 30 members make 330.
  if (!observesSelection_) return;
  std::weak_ptr<LVMClassMemberSelectionController> weak = sharedAs<LVMClassMemberSelectionController>();
  for (const auto& member : selected_) {
    for (const auto& key : classMemberKVOProperties()) {
      const bool isName = key == "phoneticName" || key == "fullName";
      memberObservations_.push_back(member->addObserver(key, 0, [weak, isName](const PFKeyValueChange&) {
        auto self = weak.lock();
        if (!self) return;
        if (isName) {
          self->scheduleUpdateClassMembers();
        } else {
          self->updateClassMemberSelectionProperties();
        }
      }));
    }
  }
}

void LVMClassMemberSelectionController::setSortDescriptors(std::optional<SortDescriptors> descriptors) {
  // No descriptors means the list keeps the session's order and is not cleared of duplicates; see
  // updateWithClassMembers.
  sortDescriptors_ = std::move(descriptors);
  scheduleUpdateClassMembers();
}

void LVMClassMemberSelectionController::setDisplayMode(std::uint64_t mode) {
  if (mode != displayMode_) setValueAnnouncing("displayMode", displayMode_, mode);
}

// MARK: - The listed members

void LVMClassMemberSelectionController::scheduleUpdateClassMembers() {
  // Requests made before the block runs collapse into one rebuild, so a burst of member changes
  // sorts the list once. The block reads the session's members when it runs, not when it was
  // scheduled.
  if (scheduledRebuild_) return;
  scheduledRebuild_ = true;
  std::weak_ptr<LVMClassMemberSelectionController> weak = sharedAs<LVMClassMemberSelectionController>();
  kxt_performBlockOnMainRunLoop([weak] {
    auto self = weak.lock();
    // The flag is tested again because forceLoadClassMembers clears it, which turns a block still
    // waiting into a no-op.
    if (!self || !self->scheduledRebuild_) return;
    self->scheduledRebuild_ = false;
    self->updateWithClassMembers(self->controller_->classMembers());
  });
}

void LVMClassMemberSelectionController::forceLoadClassMembers() {
  PF_ASSERT_MAIN_THREAD();
  scheduledRebuild_ = false;
  updateWithClassMembers(controller_->classMembers());
}

void LVMClassMemberSelectionController::updateWithClassMembers(const std::vector<MXKClassMemberRef>& members) {
  std::vector<MXKClassMemberRef> listed;
  if (selectedGroup_ && selectedGroup_->groupIdentifier() != MXKSmartStudentGroupAllGroupIdentifier) {
    for (const auto& member : members)
      if (selectedGroup_->includesStudentDevicePairIdentifier(*member->studentDevicePairIdentifier()))
        listed.push_back(member);
  } else {
    listed = members;
  }
  // Duplicates are dropped by object identity, the first one staying, before the sorter sees them.
  if (sortDescriptors_) {
    std::set<MXKClassMember*> seen;
    std::vector<MXKClassMemberRef> distinct;
    for (const auto& member : listed)
      if (seen.insert(member.get()).second) distinct.push_back(member);
    listed = MXKClassMemberSorter::sharedSorter()->sortedClassMembersWithClassMembersSortDescriptors(std::move(distinct),
                                                                                                    *sortDescriptors_);
  }
  setValueAnnouncing("classMembers", classMembers_, std::move(listed));
  // Remembered to tell whether setSelectedClassMembers changed anything. If it did, it has
  // refreshed the flags already, and a second pass would repeat the notices that are sent every
  // time.
  const auto before = selected_;
  // A selection of everyone follows the list as members come and go, but not while the user is
  // selecting, when the choice must not change by itself.
  if (allSelection_ && !selecting_) setSelectedClassMembers(classMembers_);
  // The flags read the listed members too (a student's tablet makes their
  // desktop unassignable): an unchanged selection is worked out again.
  if (selected_ == before) updateClassMemberSelectionProperties();
}

// MARK: - Selection flags

bool LVMClassMemberSelectionController::classMemberSupportsHideApps(const MXKClassMember& member) {
  // A shared device qualifies only in loginState 0, while the login state of any other device is
  // ignored.
  return (member.deviceCapabilities() & kHideAppsCapability) != 0 && member.isOnline() && !member.isAuthorizing() &&
         (!member.isEphemeralMultiUser() || member.loginState() == 0);
}

bool LVMClassMemberSelectionController::canBeamcastClassMembers(const std::vector<MXKClassMemberRef>& members) {
  // Exactly one member can be cast, so an empty or a multiple selection fails here, which also
  // guards front(). Unlike hiding apps, casting needs loginState 0 on every device, shared or not.
  if (members.size() != 1) return false;
  const MXKClassMember& member = *members.front();
  return member.isOnline() && !member.isAuthorizing() && member.loginState() == 0;
}

void LVMClassMemberSelectionController::updateClassMemberSelectionProperties() {
  if (!observesSelection_) return;
  bool anyAccount = false, hideApps = false, local = false, remote = false, active = false, locked = false;
  bool unlocked = false, appLocked = false, casting = false, someOffline = false, remoteConnectable = false;
  bool sawShared = false;
  std::int64_t platformless = 0, atLoginScreen = 0, loggedIn = 0, assignableOffline = 0;
  std::set<std::string> desktops, tablets;
  auto course = controller_->course();
  const bool courseHasDeviceGroups = course && course->deviceGroupIdentifiers() && !course->deviceGroupIdentifiers()->empty();

  for (const auto& memberRef : selected_) {
    const MXKClassMember& m = *memberRef;
    anyAccount = anyAccount || m.vorelID().has_value();
    hideApps = hideApps || classMemberSupportsHideApps(m);
    if (m.platform() == 0) ++platformless;
    if (m.isOnline()) {
      if (m.isEphemeralMultiUser()) {
        sawShared = true;
        // An online shared device in another login state leaves the loop here: it has counted for
        // the account, hide-apps and platform checks above, but must not make the selection
        // active, locked, local or remote.
        if (m.loginState() != 0) {
          if (m.loginState() == 3) ++atLoginScreen;
          continue;
        }
        // Counts online shared devices in loginState 0 only; a device that is not shared never
        // adds to it.
        ++loggedIn;
      }
      local = local || !m.isRemote();
      remote = remote || m.isRemote();
      active = active || !m.isAuthorizing();
      locked = locked || m.lockState() == 3;
      // Locked and unlocked are separate flags since a mixed selection sets both.
      unlocked = unlocked || m.lockState() != 3;
      appLocked = appLocked || m.isAppLocked();
      casting = casting || m.isBeamcasting();
      // Desktops are gathered by student, so two desktops of one student count once. Offline
      // members below are counted one by one instead.
      if (m.vorelID() && m.platform() == 2) desktops.insert(m.studentIdentifier());
    } else {
      if (courseHasDeviceGroups && m.vorelID() && !m.isAuthorizing() && !m.isBeingRemoved()) ++assignableOffline;
      someOffline = true;
      remoteConnectable = course && course->isRemoteConnectable();
    }
  }
  // This scans the whole list rather than the selection, so a student's online tablet rules out
  // their desktop even when the tablet is not selected.
  for (const auto& member : classMembers_)
    if (member->isOnline() && member->vorelID() && member->platform() == 1) tablets.insert(member->studentIdentifier());
  // With selected desktops of students A and B, an online tablet of B in the list and one
  // assignable offline member, the count is 1 for the offline member plus 1 for A, so 2.
  std::int64_t assignable = assignableOffline;
  for (const auto& student : desktops)
    if (!tablets.contains(student)) ++assignable;

  const std::size_t count = selected_.size();
  std::array<bool, flagCount> flags{};
  flags[activeFlag] = active;
  flags[lockedFlag] = locked;
  flags[unlockedFlag] = unlocked;
  flags[appLockedFlag] = appLocked;
  flags[vorelIDFlag] = anyAccount;
  // Two selected members never set this flag, even when one of them is casting.
  flags[beamcastingFlag] = casting && count == 1;
  flags[localFlag] = local;
  flags[canBeamcastFlag] = canBeamcastClassMembers(selected_);
  flags[canHideAppsFlag] = hideApps;
  // One active member is enough, as long as not every selected member lacks a platform: with 3
  // selected, 2 without a platform pass and 3 do not.
  flags[canOpenAppFlag] = active && platformless < static_cast<std::int64_t>(count);
  flags[canLogOutFlag] = loggedIn > 0;
  flags[canConnectRemotelyFlag] = someOffline && remoteConnectable;
  flags[canDisconnectFlag] = remote;
  // An assignable member wins over devices at the login screen: 2 assignable and 1 at the login
  // screen give 0, none and 1 give 1, none of either gives 2.
  const std::uint64_t assignmentState = assignable >= 1 ? 0 : atLoginScreen >= 1 ? 1 : 2;

  // Will-change notices in the table's order, the values, then the
  // did-change notices in reverse; the state and the counts always.
  static const char* const alwaysAnnounced[] = {"selectionAssignmentState", "countOfSelectedLoggedInMembers",
                                                "countOfSelectedAssignableMembers",
                                                "countOfSelectedMembersAbleToBeUnassigned"};
  std::vector<const char*> announced;
  for (std::size_t flag = 0; flag < flagCount; ++flag)
    if (flags[flag] != flags_[flag]) announced.push_back(flagKey(static_cast<Flag>(flag)));
  announced.insert(announced.end(), std::begin(alwaysAnnounced), std::end(alwaysAnnounced));
  // Every will-change notice goes out before the first write and every did-change notice after the
  // last, so an observer of one key that reads another finds values of the same pass.
  for (const char* key : announced) willChangeValueForKey(key);
  flags_ = flags;
  assignmentState_ = assignmentState;
  loggedInCount_ = loggedIn;
  assignableCount_ = assignable;
  // This counts members that can be unassigned, as its key says, not members that cannot be
  // assigned. It is the number of online shared devices in loginState 3.
  unassignableCount_ = atLoginScreen;
  for (auto key = announced.rbegin(); key != announced.rend(); ++key) didChangeValueForKey(*key);
  // This goes from false to true once and is not taken back when the shared devices leave the
  // selection.
  if (sawShared && !hasSeenMultiUserDevices_) setValueAnnouncing("hasSeenMultiUserDevices", hasSeenMultiUserDevices_, true);
}

// MARK: - Restrictions

void LVMClassMemberSelectionController::restrictionsDidChange(LSKRestrictionsObserver&) {
  // The notice may arrive on another thread, while the property must be announced on the main one.
  // The weak reference lets the object go away before the block runs.
  if (!PFIsMainThread()) {
    std::weak_ptr<LVMClassMemberSelectionController> weak = sharedAs<LVMClassMemberSelectionController>();
    PFDispatchMain([weak] {
      if (auto self = weak.lock()) self->updateScreenObservationAllowed();
    });
    return;
  }
  updateScreenObservationAllowed();
}

void LVMClassMemberSelectionController::updateScreenObservationAllowed() {
  const bool allowed = MXKProfileConnection::sharedConnection()->isScreenObservationAllowed();
  if (allowed != screenObservationAllowed_) setValueAnnouncing("screenObservationAllowed", screenObservationAllowed_, allowed);
}

// MARK: - Groups and platforms of the selection

std::shared_ptr<MXKStudentGroup> LVMClassMemberSelectionController::groupForSelectedStudents() const {
  // Outside selecting mode the caller gets a copy, so changing it leaves the selected group alone;
  // it is null when no group is selected.
  if (!selecting_) return selectedGroup_ ? selectedGroup_->copy() : nullptr;
  auto course = controller_->course();
  const std::size_t pairs = selected_.size();
  // One student takes the text from "Localizable"; none or several take it from "Plural".
  auto name = LVMLocalizedStringFromTable("Selection", pairs != 1 ? "Plural" : "Localizable",
                                          "The name of a group made of the selected students");
  // Each call makes a new identifier, so two groups built from the same selection do not match by
  // identifier.
  return std::make_shared<MXKSmartStudentGroup>(PFUUID::UUID().UUIDString(), controller_->courseIdentifier(), name,
                                                selected_, 0);
}

std::vector<MXKClassMemberRef> LVMClassMemberSelectionController::selectedTemporaryClassMembers() const {
  std::vector<MXKClassMemberRef> temporary;
  for (const auto& member : selected_)
    if (member->enrollmentState() == kTemporaryEnrollmentState) temporary.push_back(member);
  return temporary;
}

std::uint64_t LVMClassMemberSelectionController::platform() const { return lvm_platformForClassMembers(selected_); }

void LVMClassMemberSelectionController::filterSelectionToPlatform(std::uint64_t platform) {
  // The argument is a member's own platform value, where 2 is a desktop, not a result of
  // platform(), where 2 means mixed. The selection is narrowed before the group is cleared because
  // setSelectedGroup compares sizes: if all 6 listed members match, the group of all members is
  // chosen, otherwise none.
  setSelectedClassMembers(lvm_classMembersMatchingPlatform(selected_, platform));
  setSelectedGroup(nullptr);
}

const LVMObservableKeyTable& LVMClassMemberSelectionController::observableKeys() {
  using Selection = LVMClassMemberSelectionController;
  static const LVMObservableKeyTable table = [] {
    auto list = LVMObservableKeyList<Selection>();
    // The getter captures the index by value because it outlives the loop. Taking keys from
    // flagKey keeps the table in step with the announced names.
    for (std::size_t flag = 0; flag < flagCount; ++flag)
      list = std::move(list).key(flagKey(static_cast<Flag>(flag)),
                                 [flag](const Selection& selection) { return selection.flags_[flag]; });
    return std::move(list)
        .key("selectionAssignmentState", &Selection::selectionAssignmentState)
        .key("hasSeenMultiUserDevices", &Selection::hasSeenMultiUserDevices)
        .key("hasDeviceGroups", &Selection::hasDeviceGroups)
        .key("screenObservationAllowed", &Selection::screenObservationAllowed)
        .key("countOfSelectedLoggedInMembers", &Selection::countOfSelectedLoggedInMembers)
        .key("countOfSelectedAssignableMembers", &Selection::countOfSelectedAssignableMembers)
        .key("countOfSelectedMembersAbleToBeUnassigned", &Selection::countOfSelectedMembersAbleToBeUnassigned)
        .key("displayMode", &Selection::displayMode)
        .key("selecting", &Selection::isSelecting)
        .key("classMembers", &Selection::classMembers)
        .key("selectedClassMembers", &Selection::selectedClassMembers)
        .key("selectedGroup", &Selection::selectedGroup)
        .key("course", &Selection::course, {"classSessionController.course"})
        .key("active", &Selection::isActive, {"classSessionController.active"})
        .link("classSessionController",
              [](const Selection& selection) -> PFObservable* { return selection.controller_.get(); })
        .done("LVMClassMemberSelectionController");
  }();
  return table;
}

PFValue LVMClassMemberSelectionController::valueForKey(std::string_view key) const {
  // Keys outside the table fall through to the base class.
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMClassMemberSelectionController::keyPathsForValuesAffectingKey(std::string_view key) const {
  // The key list is told of the observation so that it can follow the session controller for
  // "course" and "active"; this class therefore reports no affecting paths of its own.
  keys_.keyWillBeObserved(key);
  return {};
}

std::int64_t LVMClassMemberSelectionController::grouping() const {
  return lvm_groupingForSelection(selecting_, selectedGroup_.get());
}

void lvm_logDidPerformActionWithSelectionController(const MXKActionItem& item,
                                                    const LVMClassMemberSelectionController& controller) {
  // Grouping and members are read at the time of the call, so logging after the selection has
  // changed records the new selection.
  lvm_logDidPerformAction(item, controller.grouping(), controller.selectedClassMembers(), LVMUsageStatistics::shared());
}
