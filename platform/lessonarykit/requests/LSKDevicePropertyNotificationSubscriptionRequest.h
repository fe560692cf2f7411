#pragma once
// Subscribes to changes of some properties of a student device: while it
// runs, the device posts LSKDevicePropertiesDidChangeNotificationName with
// the changed values.

#include <memory>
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
  using PropertyKeys = std::optional<std::vector<std::string>>;
  using SharedPropertyKeys = std::shared_ptr<const PropertyKeys>;

  // Keys of LSKDevice::allPropertyKeys.
  const PropertyKeys& propertyKeys() const;
  void setPropertyKeys(PropertyKeys value);
  // One list for every subscription that asks for the same keys (each
  // device of a class keeps its subscription as long as it is connected);
  // never changed once shared.
  void setSharedPropertyKeys(SharedPropertyKeys keys) { propertyKeys_ = std::move(keys); }
  std::string description() const override;

 private:
  SharedPropertyKeys propertyKeys_;
};
