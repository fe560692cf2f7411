/*
 * Registers the permissions request and encodes it with the base's state alone, as it adds no
 * fields.
 */
#include "platform/lessonarykit/requests/LSKFetchCoursePermissionsRequest.h"

#include "platform/foundation/PFCoder.h"

PF_REGISTER_CLASS(LSKFetchCoursePermissionsRequest, KXTTaskRequest);

void LSKFetchCoursePermissionsRequest::encodeWithCoder(PFCoder& coder) const { KXTTaskRequest::encodeWithCoder(coder); }
