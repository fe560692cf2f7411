/*
 * Registers the request and lists its field once in PF_FIELDS, with no handwritten coder methods.
 */
#include "platform/lessonarykit/LSKOpenAppRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKOpenAppRequest, KXTTaskRequest);

PF_FIELDS(LSKOpenAppRequest, KXTTaskRequest, PF_FIELD(bundleIdentifier))

std::string LSKOpenAppRequest::description() const { return PFFieldsDescription(*this); }
