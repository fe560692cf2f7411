#pragma once
// The members one open class lists (the whole class or the selected group,
// sorted) and the selected ones, with the flags and counts of the selection
// that the class-session toolbar enables its commands by. The list follows
// the class session controller's members, the group's students, the sort
// and the selected members' names, rebuilt once on a later turn of the main
// run loop however many of those change; the flags follow the selected
// members' state at once, and a whole-class selection follows members that
// join and leave. Every value is observable under its name; the thirteen
// selection flags announce only real changes. Main thread.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/members/selection/LVMSelectionBasedPropertyProviding.h"
#include "MentorixKit/client/MXKClassMemberProviding.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"
#include "platform/foundation/PFSortDescriptor.h"
#include "platform/lessonarykit/configuration/LSKRestrictionsObserver.h"

class MXKActionItem;
class MXKClassSessionController;
class MXKCourse;
class MXKStudentGroup;

class LVMClassMemberSelectionController : public PFObject,
                                          public PFObservable,
                                          public MXKClassMemberProviding,
                                          public LVMSelectionBasedPropertyProviding,
                                          public LSKRestrictionsObserverDelegate {
 public:
  using SortDescriptors = std::vector<PFSortDescriptor<MXKClassMemberRef>>;

  // The thirteen selection flags, in the order their changes are announced.
  enum Flag : std::size_t {
    activeFlag,
    lockedFlag,
    unlockedFlag,
    appLockedFlag,
    vorelIDFlag,
    beamcastingFlag,
    localFlag,
    canBeamcastFlag,
    canHideAppsFlag,
    canOpenAppFlag,
    canLogOutFlag,
    canConnectRemotelyFlag,
    canDisconnectFlag,
    flagCount,
  };
  static const char* flagKey(Flag flag);

  static std::shared_ptr<LVMClassMemberSelectionController> initWithSessionControllerObservesSelection(
      std::shared_ptr<MXKClassSessionController> controller, bool observesSelection = true);
  static std::shared_ptr<LVMClassMemberSelectionController> initWithSelectionController(
      const std::shared_ptr<LVMClassMemberSelectionController>& other);
  LVMClassMemberSelectionController(std::shared_ptr<MXKClassSessionController> controller, bool observesSelection);
  ~LVMClassMemberSelectionController() override;

  const std::shared_ptr<MXKClassSessionController>& classSessionController() const { return controller_; }
  std::shared_ptr<MXKCourse> course() const;
  bool isActive() const;
  bool observesSelection() const { return observesSelection_; }

  std::vector<MXKClassMemberRef> classMembers() const override { return classMembers_; }
  const std::vector<MXKClassMemberRef>& selectedClassMembers() const { return selected_; }
  void setSelectedClassMembers(std::vector<MXKClassMemberRef> members);
  const std::shared_ptr<MXKStudentGroup>& selectedGroup() const { return selectedGroup_; }
  void setSelectedGroup(std::shared_ptr<MXKStudentGroup> group);
  const std::optional<SortDescriptors>& sortDescriptors() const { return sortDescriptors_; }
  void setSortDescriptors(std::optional<SortDescriptors> descriptors);
  std::uint64_t displayMode() const { return displayMode_; }
  void setDisplayMode(std::uint64_t mode);
  bool isSelecting() const { return selecting_; }
  void setIsSelecting(bool selecting);
  // How the selected students were formed, as the usage statistics tell it:
  // Selection while they are picked by hand, else the selected group's.
  std::int64_t grouping() const;

  // Rebuilds the list now; a rebuild queued for later is dropped.
  void forceLoadClassMembers();
  // In select mode a new group of the picked pairs ("Selection"); outside it
  // a copy of the selected group.
  std::shared_ptr<MXKStudentGroup> groupForSelectedStudents() const;
  // The selected members added to this class session only.
  std::vector<MXKClassMemberRef> selectedTemporaryClassMembers() const;
  std::uint64_t platform() const;
  void filterSelectionToPlatform(std::uint64_t platform);
  bool hasScheduledUpdateClassMembers() const { return scheduledRebuild_; }

  // LVMSelectionBasedPropertyProviding.
  bool selectionContainsActiveMembers() const override { return flags_[activeFlag]; }
  bool selectionContainsLockedMembers() const override { return flags_[lockedFlag]; }
  bool selectionContainsUnlockedMembers() const override { return flags_[unlockedFlag]; }
  bool selectionContainsAppLockedMembers() const override { return flags_[appLockedFlag]; }
  bool selectionContainsVorelID() const override { return flags_[vorelIDFlag]; }
  bool selectionContainsBeamcastingMember() const override { return flags_[beamcastingFlag]; }
  bool selectionContainsLocalMember() const override { return flags_[localFlag]; }
  bool selectionCanBeamcast() const override { return flags_[canBeamcastFlag]; }
  bool selectionCanHideApps() const override { return flags_[canHideAppsFlag]; }
  bool selectionCanOpenApp() const override { return flags_[canOpenAppFlag]; }
  bool selectionCanLogOut() const override { return flags_[canLogOutFlag]; }
  bool selectionCanConnectRemotely() const override { return flags_[canConnectRemotelyFlag]; }
  bool selectionCanDisconnect() const override { return flags_[canDisconnectFlag]; }
  std::uint64_t selectionAssignmentState() const override { return assignmentState_; }
  bool hasSeenMultiUserDevices() const override { return hasSeenMultiUserDevices_; }
  bool hasDeviceGroups() const override { return hasDeviceGroups_; }
  bool screenObservationAllowed() const override { return screenObservationAllowed_; }
  std::int64_t countOfSelectedLoggedInMembers() const override { return loggedInCount_; }
  std::int64_t countOfSelectedAssignableMembers() const override { return assignableCount_; }
  std::int64_t countOfSelectedMembersAbleToBeUnassigned() const override { return unassignableCount_; }

  // Any thread: the value is read on the main thread.
  void restrictionsDidChange(LSKRestrictionsObserver& observer) override;
  static bool classMemberSupportsHideApps(const MXKClassMember& member);
  static bool canBeamcastClassMembers(const std::vector<MXKClassMemberRef>& members);

  std::shared_ptr<PFObject> copy() const;
  // Observable keys: observableKeys() in the .cpp. The flags, counts, lists
  // and the display mode are stored and announced by their setters;
  // "course" and "active" follow the class session controller's.
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  void start();
  void scheduleUpdateClassMembers();
  void updateWithClassMembers(const std::vector<MXKClassMemberRef>& members);
  void updateClassMemberSelectionProperties();
  void observeSelectedMembers();
  void updateScreenObservationAllowed();
  void updateHasDeviceGroups();

  std::shared_ptr<MXKClassSessionController> controller_;
  bool observesSelection_;
  bool allSelection_ = true;
  bool scheduledRebuild_ = false;
  bool selecting_ = false;
  std::array<bool, flagCount> flags_{};
  bool hasSeenMultiUserDevices_ = false;
  bool hasDeviceGroups_ = false;
  bool screenObservationAllowed_ = false;
  std::shared_ptr<MXKStudentGroup> selectedGroup_;
  std::optional<SortDescriptors> sortDescriptors_;
  std::vector<MXKClassMemberRef> selected_;
  std::uint64_t displayMode_ = 0;
  std::vector<MXKClassMemberRef> classMembers_;
  std::uint64_t assignmentState_ = 2;
  std::int64_t loggedInCount_ = 0, assignableCount_ = 0, unassignableCount_ = 0;
  std::vector<PFCancelableRef> controllerObservations_;
  PFCancelableRef groupObservation_;
  std::vector<PFCancelableRef> memberObservations_;
  LVMObservableKeys keys_{*this, observableKeys()};
};

// Reports a teacher action the app performed on the controller's selected
// students (those of them the action targets, and how they were formed) to
// the usage statistics; an action they do not count reports nothing.
void lvm_logDidPerformActionWithSelectionController(const MXKActionItem& item,
                                                    const LVMClassMemberSelectionController& controller);
