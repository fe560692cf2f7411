/*
 * Codes a list of LSKCourse objects as a task result, after the base class's part; reader and
 * writer have to agree on the key "courses" and on the element class.
 */
#include "platform/lessonarykit/LSKFetchCoursesResultObject.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKFetchCoursesResultObject, KXTTaskResultObject);

LSKFetchCoursesResultObject::LSKFetchCoursesResultObject(PFCoder& coder)
    : KXTTaskResultObject(coder), courses_(lsk_coding::decodeObjects<LSKCourse>(coder, "courses")) {}

void LSKFetchCoursesResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  lsk_coding::encodeList(coder, courses_, "courses");
}
