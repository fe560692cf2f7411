/*
 * Registers the leave-group request and codes its two fields under PFOmitAbsent, with
 * groupIdentifier alone marked nullWhenAbsent.
 */
#include "platform/lessonarykit/requests/LSKLeaveControlGroupRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKLeaveControlGroupRequest, KXTTaskRequest);

PF_FIELDS(LSKLeaveControlGroupRequest, KXTTaskRequest, PFOmitAbsent,
          PF_FIELD(groupIdentifier).nullWhenAbsent(),
          PF_FIELD(leaderIdentifiers))
