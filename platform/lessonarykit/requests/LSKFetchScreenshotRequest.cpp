/*
 * Registers the screenshot request and lists the two size limits, maxWidth and maxHeight, as the
 * fields to code and describe.
 */
#include "platform/lessonarykit/requests/LSKFetchScreenshotRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKFetchScreenshotRequest, KXTTaskRequest);

PF_FIELDS(LSKFetchScreenshotRequest, KXTTaskRequest, PF_FIELD(maxWidth), PF_FIELD(maxHeight))

std::string LSKFetchScreenshotRequest::description() const { return PFFieldsDescription(*this); }
