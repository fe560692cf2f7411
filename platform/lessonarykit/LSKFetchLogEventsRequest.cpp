/*
 * Archives a request made of an optional date and a string, each under its own key after the base
 * state.
 */
#include "platform/lessonarykit/LSKFetchLogEventsRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKFetchLogEventsRequest, KXTTaskRequest);

LSKFetchLogEventsRequest::LSKFetchLogEventsRequest(PFCoder& coder)
    : KXTTaskRequest(coder),
      cursorDate_(coder.decodeDateForKey("cursorDate")),
      sessionToken_(coder.decodeStringForKey("sessionToken")) {}

void LSKFetchLogEventsRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  // An unset date leaves its key out; the check must precede the dereference.
  if (cursorDate_) coder.encodeValue(*cursorDate_, "cursorDate");
  lsk_coding::encodeString(coder, sessionToken_, "sessionToken");
}
