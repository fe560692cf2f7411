/*
 * Registers the lock request and lists lockedByLabel as its one coded field.
 */
#include "platform/lessonarykit/requests/LSKLockRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKLockRequest, KXTTaskRequest);

PF_FIELDS(LSKLockRequest, KXTTaskRequest, PF_FIELD(lockedByLabel))

std::string LSKLockRequest::description() const { return PFFieldsDescription(*this); }
