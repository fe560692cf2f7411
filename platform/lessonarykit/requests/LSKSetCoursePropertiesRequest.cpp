/*
 * Registers the course properties request and lists its three coded fields: the course, its name
 * and the anchor certificates.
 */
#include "platform/lessonarykit/requests/LSKSetCoursePropertiesRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKSetCoursePropertiesRequest, KXTTaskRequest);

PF_FIELDS(LSKSetCoursePropertiesRequest, KXTTaskRequest, PF_FIELD(courseIdentifier), PF_FIELD(courseName),
          PF_FIELD(anchorCertificates))

std::string LSKSetCoursePropertiesRequest::description() const { return PFFieldsDescription(*this); }
