/*
 * Registers the hide-apps request and lists bundleIdentifiers as the field that is coded and shown
 * in its description.
 */
#include "platform/lessonarykit/requests/LSKHideAppsRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKHideAppsRequest, KXTTaskRequest);

PF_FIELDS(LSKHideAppsRequest, KXTTaskRequest, PF_FIELD(bundleIdentifiers))

std::string LSKHideAppsRequest::description() const { return PFFieldsDescription(*this); }
