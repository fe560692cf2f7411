#pragma once
// The devices connected to the daemon (all, or a chosen list), kept current
// incrementally: a change notification fetches only the updated devices and
// drops the removed ones; a full fetch on creation, (re)connection, after
// suppressed notifications and after the list changes. "connectedDevices"
// is observable. Main thread.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/core/values/MXKDevice.h"
#include "MentorixKit/protocol/MXKPayloadProperty.h"
#include "MentorixKit/protocol/MXKRemoteObjectController.h"
#include "platform/foundation/PFObservable.h"

class KXTBatchRemoteTaskOperation;
class KXTOperation;
class KXTRemoteTaskOperation;
class KXTTaskRequest;

class MXKConnectedDevicesController : public MXKRemoteObjectController, public PFObservable {
 public:
  static std::shared_ptr<MXKConnectedDevicesController> initWithDaemonProxy(
      std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy);
  explicit MXKConnectedDevicesController(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy);

  const MXKStringList& deviceIdentifiers() const { return deviceIdentifiers_; }
  void setDeviceIdentifiers(MXKStringList identifiers);
  const std::map<std::string, MXKDeviceRef>& devicesByIdentifier() const { return devicesByIdentifier_; }
  std::vector<MXKDeviceRef> connectedDevices() const;
  MXKDeviceRef deviceWithIdentifier(const std::string& identifier) const;

  // The request for one device, or one each in a batch; not started.
  std::shared_ptr<KXTRemoteTaskOperation> operationToPerformRequestOnDevice(const std::shared_ptr<KXTTaskRequest>& request,
                                                                            const MXKDevice& device);
  std::shared_ptr<KXTBatchRemoteTaskOperation> operationToPerformRequestOnDevices(
      const std::shared_ptr<KXTTaskRequest>& request, const std::vector<MXKDeviceRef>& devices);

  void daemonProxyDidConnect() override { fetch(); }
  void daemonProxyDidResumeNotifications() override { fetch(); }

  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  void start();
  void fetch();
  void devicesDidChange(const PFValue::Dictionary& userInfo);
  void setDevicesByIdentifier(std::map<std::string, MXKDeviceRef> devices);

  MXKStringList deviceIdentifiers_;
  std::map<std::string, MXKDeviceRef> devicesByIdentifier_;
  PFCancelableRef observation_;
};
