/*
 * Registers the request and lists its two coded fields, with PFOmitAbsent for the list and
 * nullWhenAbsent for the group identifier.
 */
#include "platform/lessonarykit/requests/LSKSetRequestingUnenrollmentFromControlGroupRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKSetRequestingUnenrollmentFromControlGroupRequest, KXTTaskRequest);

PF_FIELDS(LSKSetRequestingUnenrollmentFromControlGroupRequest, KXTTaskRequest, PFOmitAbsent,
          PF_FIELD(groupIdentifier).nullWhenAbsent(),
          PF_FIELD(requestingUnenroll))
