/*
 * Archives a request that holds a URL with its display name, a list of bundle identifiers and a
 * lock flag. The constructor and encodeWithCoder use the same four keys.
 */
#include "platform/lessonarykit/LSKOpenURLRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKOpenURLRequest, KXTTaskRequest);

LSKOpenURLRequest::LSKOpenURLRequest(PFCoder& coder)
    : KXTTaskRequest(coder),
      URL_(coder.decodeURLForKey("URL")),
      URLDisplayName_(coder.decodeStringForKey("URLDisplayName")),
      handlingBundleIdentifiers_(lsk_coding::decodeStrings(coder, "handlingBundleIdentifiers")),
      lockInApp_(lsk_coding::decodeFlag(coder, "lockInApp")) {}

void LSKOpenURLRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  // An unset URL leaves its key out, and the other three fields are still encoded.
  if (URL_) coder.encodeValue(*URL_, "URL");
  lsk_coding::encodeString(coder, URLDisplayName_, "URLDisplayName");
  lsk_coding::encodeList(coder, handlingBundleIdentifiers_, "handlingBundleIdentifiers");
  lsk_coding::encodeFlag(coder, lockInApp_, "lockInApp");
}
