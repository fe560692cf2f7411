/*
 * Codes the answer's map of permissions by feature and looks up single features in it, reading
 * each gap in the map as a refusal.
 */
#include "platform/lessonarykit/requests/LSKFetchCoursePermissionsResultObject.h"

#include "platform/foundation/PFFieldCoding.h"
#include "platform/lessonarykit/values/LSKFeaturePermission.h"

PF_REGISTER_CLASS(LSKFetchCoursePermissionsResultObject, KXTTaskResultObject);

PF_FIELDS(LSKFetchCoursePermissionsResultObject, KXTTaskResultObject, PF_FIELD(permissionsByFeature))

std::string LSKFetchCoursePermissionsResultObject::description() const { return PFFieldsDescription(*this); }

bool LSKFetchCoursePermissionsResultObject::permissionForFeature(const std::string& feature) const {
  if (!permissionsByFeature_) return false;
  auto it = permissionsByFeature_->find(feature);
  // A feature that is not in the map and one stored with a null pointer both give false; the
  // pointer is tested before it is used.
  return it != permissionsByFeature_->end() && it->second && it->second->permission();
}
