/*
 * Registers the last-login answer and codes its dictionary, allowing only the date class for the
 * values.
 */
#include "platform/lessonarykit/requests/LSKFetchLastLoginDateResultObject.h"

#include "platform/foundation/PFFieldCoding.h"

namespace {
const PFAllowedClasses& dateClasses() {
  // Built on the first call and kept from then on, so the returned reference stays valid.
  static const PFAllowedClasses classes{PFDateClassName};
  return classes;
}
}  // namespace

PF_REGISTER_CLASS(LSKFetchLastLoginDateResultObject, KXTTaskResultObject);

PF_FIELDS(LSKFetchLastLoginDateResultObject, KXTTaskResultObject,
          PF_FIELD(lastLoginDatesByVorelID).allowing(dateClasses))

std::string LSKFetchLastLoginDateResultObject::description() const { return PFFieldsDescription(*this); }
