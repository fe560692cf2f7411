/*
 * Holds an optional list of property keys, given to the constructor or the setter, and names the
 * class the answer is to have.
 */
#pragma once
// Asks a student device for some of its properties (keys of
// LSKDevice::allPropertyKeys).

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKFetchDevicePropertiesRequest : public KXTTaskRequest {
 public:
  LSKFetchDevicePropertiesRequest() = default;
  explicit LSKFetchDevicePropertiesRequest(std::vector<std::string> propertyKeys)
      : propertyKeys_(std::move(propertyKeys)) {}
  PF_CODED_FIELDS(LSKFetchDevicePropertiesRequest)

 public:

  const std::optional<std::vector<std::string>>& propertyKeys() const { return propertyKeys_; }
  void setPropertyKeys(std::optional<std::vector<std::string>> value) { propertyKeys_ = std::move(value); }

  std::string whitelistedClassForResultObject() const override { return "LSKFetchDevicePropertiesResultObject"; }
  std::string description() const override;

 private:
  // Absent after default construction, which differs from an empty list; the constructor that
  // takes keys sets it even when the list given is empty.
  std::optional<std::vector<std::string>> propertyKeys_;
};
