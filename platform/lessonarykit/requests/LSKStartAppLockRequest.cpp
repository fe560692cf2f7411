/*
 * Registers the app lock request and lists bundleIdentifier as its one coded field.
 */
#include "platform/lessonarykit/requests/LSKStartAppLockRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKStartAppLockRequest, KXTTaskRequest);

PF_FIELDS(LSKStartAppLockRequest, KXTTaskRequest, PF_FIELD(bundleIdentifier))

std::string LSKStartAppLockRequest::description() const { return PFFieldsDescription(*this); }
