/*
 * Registers the mascot and colour request and lists its three coded fields: the course and the two
 * type numbers.
 */
#include "platform/lessonarykit/requests/LSKSetCourseMascotAndColorRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKSetCourseMascotAndColorRequest, KXTTaskRequest);

PF_FIELDS(LSKSetCourseMascotAndColorRequest, KXTTaskRequest, PF_FIELD(courseIdentifier), PF_FIELD(mascotType),
          PF_FIELD(colorType))

std::string LSKSetCourseMascotAndColorRequest::description() const { return PFFieldsDescription(*this); }
