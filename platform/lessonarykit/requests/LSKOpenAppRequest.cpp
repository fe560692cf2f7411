/*
 * Registers the open-app request and lists its four coded fields: the app, the activity's type and
 * data, and the lock flag.
 */
#include "platform/lessonarykit/requests/LSKOpenAppRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKOpenAppRequest, KXTTaskRequest);

PF_FIELDS(LSKOpenAppRequest, KXTTaskRequest, PF_FIELD(bundleIdentifier), PF_FIELD(activityType),
          PF_FIELD(activityData), PF_FIELD(lockInApp))

std::string LSKOpenAppRequest::description() const { return PFFieldsDescription(*this); }
