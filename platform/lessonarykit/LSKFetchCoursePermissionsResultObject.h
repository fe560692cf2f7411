#pragma once
// What a student allows, by feature name (LSKRestrictions names them).

#include <optional>
#include <string>

#include "platform/foundation/PFValue.h"
#include "platform/kestrix/KXTTaskResultObject.h"

class LSKFetchCoursePermissionsResultObject : public KXTTaskResultObject {
 public:
  LSKFetchCoursePermissionsResultObject() = default;
  explicit LSKFetchCoursePermissionsResultObject(PFCoder& coder);

  // Feature name to LSKFeaturePermission.
  const std::optional<PFValue::Dictionary>& permissionsByFeature() const { return permissionsByFeature_; }
  void setPermissionsByFeature(std::optional<PFValue::Dictionary> value) { permissionsByFeature_ = std::move(value); }

  // The permission of one feature; NO when the answer has none.
  bool permissionForFeature(const std::string& feature) const;
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  std::optional<PFValue::Dictionary> permissionsByFeature_;
};
