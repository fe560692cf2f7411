#pragma once
// The records a device gives for a fetch of apps, by bundle identifier. Apps
// the device cannot describe are simply not there.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskResultObject.h"
#include "platform/lessonarykit/values/LSKApplication.h"

class LSKFetchApplicationsResultObject : public KXTTaskResultObject {
 public:
  using ApplicationsByIdentifier = std::map<std::string, std::shared_ptr<LSKApplication>>;

  LSKFetchApplicationsResultObject() = default;
  PF_CODED_FIELDS(LSKFetchApplicationsResultObject)

 public:
  const std::optional<ApplicationsByIdentifier>& applicationsByIdentifier() const { return applicationsByIdentifier_; }
  void setApplicationsByIdentifier(std::optional<ApplicationsByIdentifier> value) {
    applicationsByIdentifier_ = std::move(value);
  }
  std::string description() const override;

 private:
  std::optional<ApplicationsByIdentifier> applicationsByIdentifier_;
};
