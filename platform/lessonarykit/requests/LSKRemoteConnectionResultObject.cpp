/*
 * Registers the student's answer as a task result, not a request, and lists response as its one
 * coded field.
 */
#include "platform/lessonarykit/requests/LSKRemoteConnectionResultObject.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKRemoteConnectionResultObject, KXTTaskResultObject);

PF_FIELDS(LSKRemoteConnectionResultObject, KXTTaskResultObject, PF_FIELD(response))

std::string LSKRemoteConnectionResultObject::description() const { return PFFieldsDescription(*this); }
