/*
 * Turns a device group and a list of free devices into the texts and flags of one row.
 * updateWithGroup() takes in the group's devices and then runs updateWithAssignableDevices(),
 * which can also be called alone when only the connected devices changed. Each observable value is
 * announced only when it differs from the stored one. Losing the last free device leads to
 * setSelected(false), and from there to the delegate.
 */
#include "LessonaryViewModelKit/session/actions/LVMConcreteDeviceGroupViewModel.h"

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFNumberFormatter.h"

LVM_LOCALIZED_TABLE("Localizable", {{"%@ (%@)", "%@ (%@)"}, {"%lu available", "%lu available"}});

std::shared_ptr<LVMConcreteDeviceGroupViewModel> LVMConcreteDeviceGroupViewModel::viewModelForDeviceGroup(
    const MXKDeviceGroup& group, const std::vector<MXKDeviceRef>& assignableDevices) {
  auto row = std::make_shared<LVMConcreteDeviceGroupViewModel>(group.identifier());
  row->updateWithGroup(group, assignableDevices);
  return row;
}

void LVMConcreteDeviceGroupViewModel::updateWithGroup(const MXKDeviceGroup& group,
                                                      const std::vector<MXKDeviceRef>& assignableDevices) {
  const auto& identifiers = group.deviceIdentifiers();
  // Replaced before the free devices are filtered below, because that filter tests against this
  // set. A group without a list counts as having no devices.
  deviceIdentifiers_ = identifiers ? std::set<std::string>(identifiers->begin(), identifiers->end()) : std::set<std::string>{};
  static const PFNumberFormatter formatter;
  auto title =
      PFFormat(LVMLocalizedString("%@ (%@)", "'Device group name ([number of devices])' format string"), group.name(),
               formatter.stringFromInteger(static_cast<std::int64_t>(deviceIdentifiers_.size())));
  if (title != title_) setValueAnnouncing("title", title_, std::move(title));
  updateWithAssignableDevices(assignableDevices);
}

void LVMConcreteDeviceGroupViewModel::updateWithAssignableDevices(const std::vector<MXKDeviceRef>& devices) {
  // Rebuilt from the full list each time, so a device that is no longer free drops out. Devices
  // without an identifier cannot be matched to the group and are left out.
  assignableDevices_.clear();
  for (const auto& device : devices)
    if (auto identifier = device->identifier(); identifier && deviceIdentifiers_.contains(*identifier))
      assignableDevices_.push_back(device);
  auto subtitle =
      PFFormat(LVMLocalizedString("%lu available", ""), static_cast<unsigned long>(assignableDevices_.size()));
  if (subtitle != subtitle_) setValueAnnouncing("subtitle", subtitle_, std::move(subtitle));
  if (const bool selectable = !assignableDevices_.empty(); selectable != selectable_)
    setValueAnnouncing("selectable", selectable_, selectable);
  // Comes last, so that when the delegate is called the device list, subtitle and selectable flag
  // already show the new state.
  if (selected_ && !selectable_) setSelected(false);
}

void LVMConcreteDeviceGroupViewModel::setSelected(bool selected) {
  // Stops repeated calls from reaching the delegate, which itself calls setSelected(false) on the
  // row chosen before.
  if (selected == selected_) return;
  setValueAnnouncing("selected", selected_, selected);
  // The flag is changed first, so a delegate that reads the row sees the new value. Without a
  // living delegate the change is only announced to observers.
  if (auto delegate = delegate_.lock()) delegate->viewModelDidChangeSelectionState(*this, selected);
}

const LVMObservableKeyTable& LVMConcreteDeviceGroupViewModel::observableKeys() {
  using Row = LVMConcreteDeviceGroupViewModel;
  static const LVMObservableKeyTable table = LVMObservableKeyList<Row>()
                                                 .key("title", &Row::title)
                                                 .key("subtitle", &Row::subtitle)
                                                 .key("selectable", &Row::isSelectable)
                                                 .key("selected", &Row::isSelected)
                                                 .done("LVMConcreteDeviceGroupViewModel");
  return table;
}

PFValue LVMConcreteDeviceGroupViewModel::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMConcreteDeviceGroupViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  // Tells the key list that observation is about to begin. The empty answer means no key depends
  // on another: all four values are stored and announced on their own.
  keys_.keyWillBeObserved(key);
  return {};
}

std::string LVMConcreteDeviceGroupViewModel::description() const {
  return PFFormat("<%@ %@ “%@” %@%@>", className(), identifier_, title_, subtitle_, selected_ ? " selected" : "");
}
