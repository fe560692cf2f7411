/*
 * Registers the event-log answer with the class registry and lists `eventLog` as its one coded
 * field, which `description` prints too.
 */
#include "MentorixKit/classsession/MXKFetchStudentEventLogResultObject.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(MXKFetchStudentEventLogResultObject, KXTTaskResultObject);

PF_FIELDS(MXKFetchStudentEventLogResultObject, KXTTaskResultObject, PF_FIELD(eventLog))

std::string MXKFetchStudentEventLogResultObject::description() const { return PFFieldsDescription(*this); }
