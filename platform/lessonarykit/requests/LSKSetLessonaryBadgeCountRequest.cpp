/*
 * Registers the badge request and lists badgeCount, an integer that starts at 0, as its one coded
 * field.
 */
#include "platform/lessonarykit/requests/LSKSetLessonaryBadgeCountRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKSetLessonaryBadgeCountRequest, KXTTaskRequest);

PF_FIELDS(LSKSetLessonaryBadgeCountRequest, KXTTaskRequest, PF_FIELD(badgeCount))

std::string LSKSetLessonaryBadgeCountRequest::description() const { return PFFieldsDescription(*this); }
