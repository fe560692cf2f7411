#pragma once
// Subscribes to changes of some properties of a student device: while it
// runs, the device posts LSKDevicePropertiesDidChangeNotificationName with
// the changed values.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKDevicePropertyNotificationSubscriptionRequest : public KXTTaskRequest {
 public:
  LSKDevicePropertyNotificationSubscriptionRequest() = default;
  PF_CODED_FIELDS(LSKDevicePropertyNotificationSubscriptionRequest)

 public:
  // Keys of LSKDevice::allPropertyKeys.
  const std::optional<std::vector<std::string>>& propertyKeys() const { return propertyKeys_; }
  void setPropertyKeys(std::optional<std::vector<std::string>> value) { propertyKeys_ = std::move(value); }
  std::string description() const override;

 private:
  std::optional<std::vector<std::string>> propertyKeys_;
};
