/*
 * Registers the log-events answer and lists the log, the session token and the device's date as
 * the fields to code and describe.
 */
#include "platform/lessonarykit/requests/LSKFetchLogEventsResultObject.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKFetchLogEventsResultObject, KXTTaskResultObject);

PF_FIELDS(LSKFetchLogEventsResultObject, KXTTaskResultObject, PF_FIELD(eventLog), PF_FIELD(sessionToken),
          PF_FIELD(currentDate))

std::string LSKFetchLogEventsResultObject::description() const { return PFFieldsDescription(*this); }
