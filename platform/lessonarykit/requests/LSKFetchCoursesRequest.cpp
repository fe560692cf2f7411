/*
 * Registers the courses request and leaves both decoding and encoding to its base, since it has no
 * fields of its own.
 */
#include "platform/lessonarykit/requests/LSKFetchCoursesRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/requests/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKFetchCoursesRequest, KXTTaskRequest);

LSKFetchCoursesRequest::LSKFetchCoursesRequest(PFCoder& coder) : KXTTaskRequest(coder) {}

void LSKFetchCoursesRequest::encodeWithCoder(PFCoder& coder) const { KXTTaskRequest::encodeWithCoder(coder); }
