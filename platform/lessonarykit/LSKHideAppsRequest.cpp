/*
 * Archives a request whose payload is a list of bundle identifiers, written after the base state
 * and decoded as strings under the same key.
 */
#include "platform/lessonarykit/LSKHideAppsRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKHideAppsRequest, KXTTaskRequest);

LSKHideAppsRequest::LSKHideAppsRequest(PFCoder& coder)
    : KXTTaskRequest(coder), bundleIdentifiers_(lsk_coding::decodeStrings(coder, "bundleIdentifiers")) {}

void LSKHideAppsRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  lsk_coding::encodeList(coder, bundleIdentifiers_, "bundleIdentifiers");
}
