#pragma once
// What a student allows, by feature name (LSKRestrictions names them).

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskResultObject.h"
#include "platform/lessonarykit/values/LSKFeaturePermission.h"

class LSKFetchCoursePermissionsResultObject : public KXTTaskResultObject {
 public:
  LSKFetchCoursePermissionsResultObject() = default;
  PF_CODED_FIELDS(LSKFetchCoursePermissionsResultObject)

 public:
  // Feature name to permission.
  const std::optional<std::map<std::string, std::shared_ptr<LSKFeaturePermission>>>& permissionsByFeature() const {
    return permissionsByFeature_;
  }
  void setPermissionsByFeature(std::optional<std::map<std::string, std::shared_ptr<LSKFeaturePermission>>> value) {
    permissionsByFeature_ = std::move(value);
  }

  // The permission of one feature; NO when the answer has none.
  bool permissionForFeature(const std::string& feature) const;
  std::string description() const override;

 private:
  std::optional<std::map<std::string, std::shared_ptr<LSKFeaturePermission>>> permissionsByFeature_;
};
