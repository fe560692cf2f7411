#pragma once
// One row of the assign sheet: a device group of the class with its device
// count and how many of its devices can be handed out now. A row with no
// free device cannot be chosen, and a chosen row that loses its last one
// deselects itself. Selection changes go to the delegate. Its title,
// subtitle, selectable and selected flags are observable (observableKeys()
// in the .cpp): a row stays on the sheet while its group and the connected
// devices change. Main thread.

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "MentorixKit/catalog/MXKDeviceGroup.h"
#include "MentorixKit/core/values/MXKDevice.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"
#include "platform/foundation/PFValue.h"

class LVMConcreteDeviceGroupViewModel;

class LVMConcreteDeviceGroupViewModelDelegate {
 public:
  virtual ~LVMConcreteDeviceGroupViewModelDelegate() = default;
  virtual void viewModelDidChangeSelectionState(LVMConcreteDeviceGroupViewModel& row, bool selected) = 0;
};

class LVMConcreteDeviceGroupViewModel : public PFObject, public PFObservable {
 public:
  static std::shared_ptr<LVMConcreteDeviceGroupViewModel> viewModelForDeviceGroup(
      const MXKDeviceGroup& group, const std::vector<MXKDeviceRef>& assignableDevices);
  explicit LVMConcreteDeviceGroupViewModel(std::string identifier) : identifier_(std::move(identifier)) {}

  const std::string& identifier() const { return identifier_; }
  const std::string& title() const { return title_; }
  const std::string& subtitle() const { return subtitle_; }
  bool isSelectable() const { return selectable_; }
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  // The group's free devices, in the order they were given.
  const std::vector<MXKDeviceRef>& assignableDevices() const { return assignableDevices_; }

  void setDelegate(std::weak_ptr<LVMConcreteDeviceGroupViewModelDelegate> delegate) { delegate_ = std::move(delegate); }
  void updateWithGroup(const MXKDeviceGroup& group, const std::vector<MXKDeviceRef>& assignableDevices);
  // Keeps those of `devices` that belong to the group.
  void updateWithAssignableDevices(const std::vector<MXKDeviceRef>& devices);

  std::string description() const override;

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  std::string identifier_;
  std::set<std::string> deviceIdentifiers_;
  std::vector<MXKDeviceRef> assignableDevices_;
  std::string title_;
  std::string subtitle_;
  bool selected_ = false;
  bool selectable_ = false;
  std::weak_ptr<LVMConcreteDeviceGroupViewModelDelegate> delegate_;
  LVMObservableKeys keys_{*this, observableKeys()};
};

using LVMConcreteDeviceGroupViewModelRef = std::shared_ptr<LVMConcreteDeviceGroupViewModel>;
