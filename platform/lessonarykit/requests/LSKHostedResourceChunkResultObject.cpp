/*
 * Registers the chunk answer, codes its bytes with the full size, and describes it by byte counts
 * alone.
 */
#include "platform/lessonarykit/requests/LSKHostedResourceChunkResultObject.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKHostedResourceChunkResultObject, KXTTaskResultObject);

PF_FIELDS(LSKHostedResourceChunkResultObject, KXTTaskResultObject, PF_FIELD(data), PF_FIELD(fileSize))

std::string LSKHostedResourceChunkResultObject::description() const {
  // Absent data counts as 0, so an answer without bytes for a 500-byte resource reads "0 of 500
  // bytes".
  return "<LSKHostedResourceChunkResultObject " + std::to_string(data_ ? data_->size() : 0) + " of " +
         std::to_string(fileSize_) + " bytes>";
}
