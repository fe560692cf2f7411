/*
 * Ties the request to KXTTaskRequest, which does all of its coding; no keys are added here.
 */
#include "platform/lessonarykit/LSKFetchCoursePermissionsRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKFetchCoursePermissionsRequest, KXTTaskRequest);

LSKFetchCoursePermissionsRequest::LSKFetchCoursePermissionsRequest(PFCoder& coder) : KXTTaskRequest(coder) {}

void LSKFetchCoursePermissionsRequest::encodeWithCoder(PFCoder& coder) const { KXTTaskRequest::encodeWithCoder(coder); }
