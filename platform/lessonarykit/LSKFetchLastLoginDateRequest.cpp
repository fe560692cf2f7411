/*
 * Round-trips a request whose payload is a list of strings, base state first.
 */
#include "platform/lessonarykit/LSKFetchLastLoginDateRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKFetchLastLoginDateRequest, KXTTaskRequest);

LSKFetchLastLoginDateRequest::LSKFetchLastLoginDateRequest(PFCoder& coder)
    : KXTTaskRequest(coder), vorelIDs_(lsk_coding::decodeStrings(coder, "vorelIDs")) {}

void LSKFetchLastLoginDateRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  // The constructor reads this same key; renaming it on one side only breaks the round trip.
  lsk_coding::encodeList(coder, vorelIDs_, "vorelIDs");
}
