/*
 * Carries one integer through a coder in addition to the base request's own state.
 */
#include "platform/lessonarykit/LSKSetLessonaryBadgeCountRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKSetLessonaryBadgeCountRequest, KXTTaskRequest);

// The count is stored as decoded, with no range check here, so code that applies it decides what
// zero or a negative number means.
LSKSetLessonaryBadgeCountRequest::LSKSetLessonaryBadgeCountRequest(PFCoder& coder)
    : KXTTaskRequest(coder), badgeCount_(lsk_coding::decodeInteger(coder, "badgeCount")) {}

void LSKSetLessonaryBadgeCountRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  lsk_coding::encodeInteger(coder, badgeCount_, "badgeCount");
}
