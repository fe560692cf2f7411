/*
 * Codes a dictionary of permission objects by feature name and answers lookups in it.
 */
#include "platform/lessonarykit/LSKFetchCoursePermissionsResultObject.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKFeaturePermission.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKFetchCoursePermissionsResultObject, KXTTaskResultObject);

LSKFetchCoursePermissionsResultObject::LSKFetchCoursePermissionsResultObject(PFCoder& coder)
    : KXTTaskResultObject(coder),
      permissionsByFeature_(coder.decodeDictionaryOfClasses({"LSKFeaturePermission"}, "permissionsByFeature")) {}

void LSKFetchCoursePermissionsResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  // The key is left out when no dictionary was set, while an empty dictionary is still written.
  if (permissionsByFeature_) coder.encodeValue(PFValue(*permissionsByFeature_), "permissionsByFeature");
}

// No dictionary, no entry for the feature, and an entry that yields no LSKFeaturePermission all
// count as false, so a caller cannot tell a refusal from a missing answer.
bool LSKFetchCoursePermissionsResultObject::permissionForFeature(const std::string& feature) const {
  if (!permissionsByFeature_) return false;
  auto it = permissionsByFeature_->find(feature);
  if (it == permissionsByFeature_->end()) return false;
  auto permission = it->second.objectAs<LSKFeaturePermission>();
  return permission && permission->permission();
}
