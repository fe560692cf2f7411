/*
 * Keeps a map of connected devices by identifier in step with the daemon and builds operations
 * that send a request to one or several of them. Full fetches replace the map, while change
 * notifications patch it with the removed identifiers and a fetch of the updated ones. Both paths,
 * and the narrowing done when the identifier list changes, end in setDevicesByIdentifier, which
 * announces the change. Fetch callbacks that report an error only log it and leave the map alone.
 * The request builders don't consult the map; they use the devices they are given.
 */
#include "MentorixKit/client/MXKConnectedDevicesController.h"

#include <algorithm>

#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/client/MXKControllerFetching.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"

namespace {
// A missing key or a value that is not an array gives an empty list, and entries that are not
// strings are skipped: ["a", 5, "b"] yields "a" and "b".
std::vector<std::string> stringsUnderKey(const PFValue::Dictionary& userInfo, const char* key) {
  std::vector<std::string> strings;
  auto it = userInfo.find(key);
  if (it == userInfo.end()) return strings;
  if (const auto* array = it->second.arrayValue())
    for (const auto& entry : *array)
      if (const auto* string = entry.stringValue()) strings.push_back(*string);
  return strings;
}

// Drops null devices and those without an identifier, because the callers dereference the
// identifier to key the map. A result of another type gives an empty list.
std::vector<MXKDeviceRef> devicesOfFetch(const std::shared_ptr<KXTOperation>& operation) {
  auto result = std::dynamic_pointer_cast<MXKFetchDevicesResultObject>(operation->resultObject());
  std::vector<MXKDeviceRef> devices;
  if (result && result->connectedDevices())
    for (const auto& device : *result->connectedDevices())
      if (device && device->identifier()) devices.push_back(device);
  return devices;
}
}  // namespace

std::shared_ptr<MXKConnectedDevicesController> MXKConnectedDevicesController::initWithDaemonProxy(
    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy) {
  auto controller = std::make_shared<MXKConnectedDevicesController>(std::move(daemonProxy));
  // Called once the shared_ptr exists, since start takes a weak reference to the controller for
  // its notification block.
  controller->start();
  return controller;
}

MXKConnectedDevicesController::MXKConnectedDevicesController(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy)
    : MXKRemoteObjectController(std::move(daemonProxy)) {}

void MXKConnectedDevicesController::start() {
  auto weakSelf = weakAs<MXKConnectedDevicesController>();
  observation_ = PFNotificationCenter::defaultCenter().addObserverForName(
      MXKConnectedDevicesDidChangeNotificationName, daemonProxy(), nullptr, [weakSelf](const PFNotification& notification) {
        if (auto self = weakSelf.lock()) self->devicesDidChange(notification.userInfo);
      });
  fetch();
}

void MXKConnectedDevicesController::setDeviceIdentifiers(MXKStringList identifiers) {
  PF_ASSERT_MAIN_THREAD();
  if (identifiers == deviceIdentifiers_) return;
  deviceIdentifiers_ = std::move(identifiers);
  // Narrowing at once removes devices outside the new list without waiting for the daemon. With A,
  // B and C held, a new list of B and D leaves B here; D can only arrive with the fetch below. An
  // unset list means no restriction, so nothing is dropped.
  if (deviceIdentifiers_) {
    auto narrowed = devicesByIdentifier_;
    std::erase_if(narrowed, [this](const auto& entry) {
      return std::find(deviceIdentifiers_->begin(), deviceIdentifiers_->end(), entry.first) == deviceIdentifiers_->end();
    });
    setDevicesByIdentifier(std::move(narrowed));
  }
  fetch();
}

// The order follows the map's keys, so devices come out sorted by identifier, not by time of
// connection.
std::vector<MXKDeviceRef> MXKConnectedDevicesController::connectedDevices() const {
  std::vector<MXKDeviceRef> devices;
  for (const auto& [identifier, device] : devicesByIdentifier_) devices.push_back(device);
  return devices;
}

MXKDeviceRef MXKConnectedDevicesController::deviceWithIdentifier(const std::string& identifier) const {
  auto it = devicesByIdentifier_.find(identifier);
  return it == devicesByIdentifier_.end() ? nullptr : it->second;
}

void MXKConnectedDevicesController::fetch() {
  PF_ASSERT_MAIN_THREAD();
  auto request = std::make_shared<MXKFetchDevicesRequest>();
  // The list is read when the request is built, which is why setDeviceIdentifiers stores the new
  // one before calling fetch.
  request->setDeviceIdentifiers(deviceIdentifiers_);
  mxk_sendControllerRequest<MXKConnectedDevicesController>(
      *this, request, [](MXKConnectedDevicesController& self, const std::shared_ptr<KXTOperation>& operation) {
        if (auto error = operation->error()) {
          mxk_lessonaryGeneral().error("Fetch devices failed with error %{public}@", error->verboseDescription());
          return;
        }
        std::map<std::string, MXKDeviceRef> devices;
        // Starts from an empty map, so a device missing from the reply disappears. If two devices
        // share an identifier, the later one wins.
        for (const auto& device : devicesOfFetch(operation)) devices[*device->identifier()] = device;
        self.setDevicesByIdentifier(std::move(devices));
      });
}

void MXKConnectedDevicesController::devicesDidChange(const PFValue::Dictionary& userInfo) {
  auto updated = stringsUnderKey(userInfo, MXKUpdatedDeviceIdentifiersUserInfoKey);
  auto removed = stringsUnderKey(userInfo, MXKRemovedDeviceIdentifiersUserInfoKey);
  // Removals come before insertions, so an identifier that is both removed and fetched ends up
  // present. Holding A and B, with A removed and B and C fetched, the result is B and C.
  auto apply = [](MXKConnectedDevicesController& self, const std::vector<std::string>& removed,
                  const std::vector<MXKDeviceRef>& fetched) {
    // The copy is taken when the change is applied, not when the notification arrives, so map
    // changes made while the fetch was under way are kept.
    auto devices = self.devicesByIdentifier_;
    for (const auto& identifier : removed) devices.erase(identifier);
    for (const auto& device : fetched) devices[*device->identifier()] = device;
    self.setDevicesByIdentifier(std::move(devices));
  };
  // With nothing updated there is nothing to ask the daemon, so removals apply immediately; if
  // both lists are empty, observers are not disturbed.
  if (updated.empty()) {
    if (!removed.empty()) apply(*this, removed, {});
    return;
  }
  auto request = std::make_shared<MXKFetchDevicesRequest>();
  request->setDeviceIdentifiers(updated);
  mxk_sendControllerRequest<MXKConnectedDevicesController>(
      *this, request,
      [removed, apply](MXKConnectedDevicesController& self, const std::shared_ptr<KXTOperation>& operation) {
        if (auto error = operation->error()) {
          mxk_lessonaryGeneral().error("Updating devices failed with error %{public}@", error->verboseDescription());
          return;
        }
        apply(self, removed, devicesOfFetch(operation));
      });
}

void MXKConnectedDevicesController::setDevicesByIdentifier(std::map<std::string, MXKDeviceRef> devices) {
  setValueAnnouncing("devicesByIdentifier", devicesByIdentifier_, std::move(devices));
}

// Wraps the request with the device's identifier, and the daemon proxy makes the operation for the
// wrapper. The caller has to start it.
std::shared_ptr<KXTRemoteTaskOperation> MXKConnectedDevicesController::operationToPerformRequestOnDevice(
    const std::shared_ptr<KXTTaskRequest>& request, const MXKDevice& device) {
  auto wrapped = std::make_shared<MXKRemoteDeviceRequest>();
  wrapped->setDeviceIdentifier(device.identifier());
  wrapped->setRemoteRequest(request);
  return daemonProxy()->operationForRequest(wrapped);
}

// Each device gets its own wrapper around the same request object, so the request should not be
// altered afterwards. Entries must not be null, as each is dereferenced; an empty list gives a
// batch with no operations.
std::shared_ptr<KXTBatchRemoteTaskOperation> MXKConnectedDevicesController::operationToPerformRequestOnDevices(
    const std::shared_ptr<KXTTaskRequest>& request, const std::vector<MXKDeviceRef>& devices) {
  std::vector<std::shared_ptr<KXTRemoteTaskOperation>> operations;
  for (const auto& device : devices) operations.push_back(operationToPerformRequestOnDevice(request, *device));
  return std::make_shared<KXTBatchRemoteTaskOperation>(std::move(operations));
}

// Both keys give the number of devices, so two held devices read as 2. Use the accessors for the
// devices themselves.
PFValue MXKConnectedDevicesController::valueForKey(std::string_view key) const {
  if (key == "devicesByIdentifier" || key == "connectedDevices")
    return PFValue(static_cast<std::int64_t>(devicesByIdentifier_.size()));
  return PFObservable::valueForKey(key);
}

std::set<std::string> MXKConnectedDevicesController::keyPathsForValuesAffectingKey(std::string_view key) const {
  // Only "devicesByIdentifier" is ever announced directly; this dependency is what lets observers
  // of "connectedDevices" hear of the same change.
  if (key == "connectedDevices") return {"devicesByIdentifier"};
  return {};
}
