/*
 * Registers the courses answer and lists courses as its one coded field, with PFOmitAbsent set for
 * the class.
 */
#include "platform/lessonarykit/requests/LSKFetchCoursesResultObject.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKFetchCoursesResultObject, KXTTaskResultObject);

PF_FIELDS(LSKFetchCoursesResultObject, KXTTaskResultObject, PFOmitAbsent, PF_FIELD(courses))
