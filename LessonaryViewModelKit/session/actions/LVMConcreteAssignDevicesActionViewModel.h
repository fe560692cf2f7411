#pragma once
// The assign sheet: the teacher picks a device group of the class and its
// free shared devices (at the login window, not held by a student of the
// course) are handed to the selected students, online or not. One row per
// device group, kept in step with the course's groups and the connected
// devices; while the sheet is open the daemon browses for nearby devices,
// and that browse goes to the assign operation once the teacher assigns.
//
// The choice is kept by the group's identifier: a row that moves keeps its
// choice, and a chosen group that goes away clears it (and disables Assign),
// so the operation is only ever built for a row that is still listed.
// "deviceGroups" is observable with indexed changes. Main thread.

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/session/actions/LVMConcreteActionViewModel.h"
#include "LessonaryViewModelKit/session/actions/LVMConcreteDeviceGroupViewModel.h"
#include "platform/foundation/PFCancelable.h"

class KXTRemoteTaskOperation;
class MXKConnectedDevicesController;
class MXKDeviceGroupsController;
class MXKMentorixDaemonProxy;

class LVMConcreteAssignDevicesActionViewModel : public LVMConcreteActionViewModel,
                                                public LVMConcreteDeviceGroupViewModelDelegate {
 public:
  static constexpr std::int64_t kNotFound = std::numeric_limits<std::int64_t>::max();

  // Starts the browse and the controllers; the rows are built as they answer.
  static std::shared_ptr<LVMConcreteAssignDevicesActionViewModel> make(std::shared_ptr<MXKCourse> course,
                                                                       std::vector<MXKClassMemberRef> members,
                                                                       std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy);
  LVMConcreteAssignDevicesActionViewModel(std::shared_ptr<MXKCourse> course, std::vector<MXKClassMemberRef> members,
                                          std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy);
  // Cancels the browse unless the assign operation took it.
  ~LVMConcreteAssignDevicesActionViewModel() override;

  static bool shouldAllowOfflineClassMembers() { return true; }

  std::string title() const override;
  std::string finishButtonTitle() const override;
  bool canRetry() const override { return false; }
  std::shared_ptr<KXTTaskRequest> request() override { return nullptr; }
  // Assigns the chosen group's free devices; choosing none first is a
  // programming error.
  std::shared_ptr<KXTOperation> operation() override;

  std::vector<LVMConcreteDeviceGroupViewModelRef> deviceGroups() const { return rows_; }
  // The chosen row's place now, or kNotFound.
  std::int64_t selectedDeviceGroupIndex() const;
  const std::shared_ptr<KXTRemoteTaskOperation>& browseOperation() const { return browseOperation_; }

  // The connected devices that can be handed out now.
  std::vector<MXKDeviceRef> assignableDevices() const;

  void viewModelDidChangeSelectionState(LVMConcreteDeviceGroupViewModel& row, bool selected) override;

  // Observable keys: observableKeys() in the .cpp; the rows are stored and
  // changed through indexed insertions, removals and replacements.
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;

 protected:
  std::shared_ptr<LVMActionViewModel> copyWithClassMembers(std::vector<MXKClassMemberRef> members) const override;

 private:
  void start();
  void reloadDeviceGroups();
  void reloadConnectedDevices();
  std::optional<std::size_t> indexOfRow(const std::string& identifier) const;

  std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy_;
  std::shared_ptr<MXKDeviceGroupsController> groupsController_;
  std::shared_ptr<MXKConnectedDevicesController> devicesController_;
  std::shared_ptr<KXTRemoteTaskOperation> browseOperation_;
  std::vector<LVMConcreteDeviceGroupViewModelRef> rows_;
  std::optional<std::string> selectedIdentifier_;
  PFCancelableRef groupsObservation_;
  PFCancelableRef devicesObservation_;
  LVMObservableKeys keys_{*this, observableKeys()};
};
