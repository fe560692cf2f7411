#pragma once
// Opens an app on a student device, optionally at a place inside it (an
// activity of the app's own type with its serialised form) and optionally
// locked into it.

#include <optional>
#include <string>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKOpenAppRequest : public KXTTaskRequest {
 public:
  LSKOpenAppRequest() = default;
  PF_CODED_FIELDS(LSKOpenAppRequest)

 public:
  const std::optional<std::string>& bundleIdentifier() const { return bundleIdentifier_; }
  void setBundleIdentifier(std::optional<std::string> value) { bundleIdentifier_ = std::move(value); }
  // The type of the activity the app continues, and the activity's serialised form.
  const std::optional<std::string>& activityType() const { return activityType_; }
  void setActivityType(std::optional<std::string> value) { activityType_ = std::move(value); }
  const std::optional<PFData>& activityData() const { return activityData_; }
  void setActivityData(std::optional<PFData> value) { activityData_ = std::move(value); }
  bool lockInApp() const { return lockInApp_; }
  void setLockInApp(bool value) { lockInApp_ = value; }
  std::string description() const override;

 private:
  std::optional<std::string> bundleIdentifier_;
  std::optional<std::string> activityType_;
  std::optional<PFData> activityData_;
  bool lockInApp_ = false;
};
