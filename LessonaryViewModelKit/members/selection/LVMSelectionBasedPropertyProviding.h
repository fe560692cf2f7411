#pragma once
// The values of a selection that enable or disable the class-session
// toolbar's commands. Implementations are observable under these names.

#include <cstdint>

class LVMSelectionBasedPropertyProviding {
 public:
  virtual ~LVMSelectionBasedPropertyProviding() = default;
  virtual bool selectionContainsActiveMembers() const = 0;
  virtual bool selectionContainsLockedMembers() const = 0;
  virtual bool selectionContainsUnlockedMembers() const = 0;
  virtual bool selectionContainsAppLockedMembers() const = 0;
  virtual bool selectionContainsVorelID() const = 0;
  virtual bool selectionContainsBeamcastingMember() const = 0;
  virtual bool selectionContainsLocalMember() const = 0;
  virtual bool selectionCanBeamcast() const = 0;
  virtual bool selectionCanHideApps() const = 0;
  virtual bool selectionCanOpenApp() const = 0;
  virtual bool selectionCanLogOut() const = 0;
  virtual bool selectionCanConnectRemotely() const = 0;
  virtual bool selectionCanDisconnect() const = 0;
  // 0 some selected members can be assigned a device, 1 none can but some
  // can be unassigned, 2 neither.
  virtual std::uint64_t selectionAssignmentState() const = 0;
  virtual bool hasSeenMultiUserDevices() const = 0;
  virtual bool hasDeviceGroups() const = 0;
  virtual bool screenObservationAllowed() const = 0;
  virtual std::int64_t countOfSelectedLoggedInMembers() const = 0;
  virtual std::int64_t countOfSelectedAssignableMembers() const = 0;
  virtual std::int64_t countOfSelectedMembersAbleToBeUnassigned() const = 0;
};
