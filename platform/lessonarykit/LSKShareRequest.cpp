/*
 * Moves a whole share through a coder. The constructor and encodeWithCoder mirror each other key
 * by key, so a change to one needs the same change in the other. The fields go through the shared
 * coding helpers, apart from the course identifier and the token dictionary, which are given to
 * the coder directly.
 */
#include "platform/lessonarykit/LSKShareRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKShareRequest, KXTTaskRequest);

LSKShareRequest::LSKShareRequest(PFCoder& coder)
    : KXTTaskRequest(coder),
      courseIdentifier_(coder.decodeObjectOfClass<FWFControlGroupIdentifier>("courseIdentifier")),
      targetType_(coder.decodeStringForKey("targetType")),
      targetIdentifier_(coder.decodeStringForKey("targetIdentifier")),
      urls_(lsk_coding::decodeURLs(coder, "urls")),
      shareDescription_(coder.decodeStringForKey("shareDescription")),
      sourceBundleIdentifier_(coder.decodeStringForKey("sourceBundleIdentifier")),
      previewImageData_(coder.decodeDataForKey("previewImageData")),
      // The tokens are data; nothing else is admitted.
      sandboxExtensions_(coder.decodeDictionaryOfClasses({PFDataClassName}, "sandboxExtensions")) {}

void LSKShareRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(courseIdentifier_, "courseIdentifier");
  lsk_coding::encodeString(coder, targetType_, "targetType");
  lsk_coding::encodeString(coder, targetIdentifier_, "targetIdentifier");
  // Read back with decodeURLs, so the elements have to stay URLs.
  lsk_coding::encodeList(coder, urls_, "urls");
  lsk_coding::encodeString(coder, shareDescription_, "shareDescription");
  lsk_coding::encodeString(coder, sourceBundleIdentifier_, "sourceBundleIdentifier");
  lsk_coding::encodeData(coder, previewImageData_, "previewImageData");
  // The optional is dereferenced only when set. An unset dictionary writes no entry, while a set
  // but empty one is still encoded.
  if (sandboxExtensions_) coder.encodeValue(PFValue(*sandboxExtensions_), "sandboxExtensions");
}
