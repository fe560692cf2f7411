#pragma once
// What a device connection manager tells its owner (the class-session hub),
// always on the main thread. The owner decides everything that follows:
// accept or reject, disconnect, invalidate, time-outs.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFError.h"

class KXTTaskClient;
class MXKDeviceConnectionManager;

class MXKDeviceConnectionManagerDelegate {
 public:
  virtual ~MXKDeviceConnectionManagerDelegate() = default;
  // The device is identified (its record is set); accept or reject it now.
  virtual void connectionManagerDidConnect(const std::shared_ptr<MXKDeviceConnectionManager>& manager) = 0;
  // A property change of the device was applied to its record.
  virtual void connectionManagerDidUpdateDevice(const std::shared_ptr<MXKDeviceConnectionManager>& manager) = 0;
  virtual void connectionManagerDidAccept(const std::shared_ptr<MXKDeviceConnectionManager>& manager) = 0;
  virtual void connectionManagerDidReject(const std::shared_ptr<MXKDeviceConnectionManager>& manager) = 0;
  // The peer was refused (error 12), the device is invalid (22), the fetch
  // failed, or the connection was lost. The manager keeps its state.
  virtual void connectionManagerDidInterruptWithError(const std::shared_ptr<MXKDeviceConnectionManager>& manager,
                                                      const PFErrorRef& error) = 0;
  virtual void connectionManagerDidDisconnect(const std::shared_ptr<MXKDeviceConnectionManager>& manager) = 0;
  // Final: drop the manager.
  virtual void connectionManagerDidInvalidate(const std::shared_ptr<MXKDeviceConnectionManager>& manager) = 0;
  // The device refused the property fetch (KXT 403: it does not know this
  // teacher); its client and the base student identifier from its welcome,
  // for a running invitation session to take over.
  virtual void connectionManagerDidFindFailingClientWithIdentifier(
      const std::shared_ptr<MXKDeviceConnectionManager>& manager, const std::shared_ptr<KXTTaskClient>& client,
      const std::optional<std::string>& baseStudentIdentifier) = 0;
};
