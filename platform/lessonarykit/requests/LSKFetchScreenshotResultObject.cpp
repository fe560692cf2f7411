/*
 * Registers the screenshot answer and lists screenshotData as the field that is coded and shown in
 * its description.
 */
#include "platform/lessonarykit/requests/LSKFetchScreenshotResultObject.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKFetchScreenshotResultObject, KXTTaskResultObject);

PF_FIELDS(LSKFetchScreenshotResultObject, KXTTaskResultObject, PF_FIELD(screenshotData))

std::string LSKFetchScreenshotResultObject::description() const { return PFFieldsDescription(*this); }
