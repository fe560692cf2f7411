/*
 * Archives a result made of an event log object, a string and an optional date, each read back
 * under the key it was written with.
 */
#include "platform/lessonarykit/LSKFetchLogEventsResultObject.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKFetchLogEventsResultObject, KXTTaskResultObject);

LSKFetchLogEventsResultObject::LSKFetchLogEventsResultObject(PFCoder& coder)
    : KXTTaskResultObject(coder),
      eventLog_(coder.decodeObjectOfClass<LSKEventLog>("eventLog")),
      sessionToken_(coder.decodeStringForKey("sessionToken")),
      currentDate_(coder.decodeDateForKey("currentDate")) {}

void LSKFetchLogEventsResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  coder.encodeObject(eventLog_, "eventLog");
  lsk_coding::encodeString(coder, sessionToken_, "sessionToken");
  // Only the date is dereferenced here, so only it needs a check first.
  if (currentDate_) coder.encodeValue(*currentDate_, "currentDate");
}
