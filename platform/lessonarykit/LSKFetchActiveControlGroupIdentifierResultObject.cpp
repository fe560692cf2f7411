/*
 * Codes the result that names the active group, one object written and read under the same key
 * after the base class's part.
 */
#include "platform/lessonarykit/LSKFetchActiveControlGroupIdentifierResultObject.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKFetchActiveControlGroupIdentifierResultObject, KXTTaskResultObject);

LSKFetchActiveControlGroupIdentifierResultObject::LSKFetchActiveControlGroupIdentifierResultObject(PFCoder& coder)
    : KXTTaskResultObject(coder),
      groupIdentifier_(coder.decodeObjectOfClass<FWFControlGroupIdentifier>("groupIdentifier")) {}

void LSKFetchActiveControlGroupIdentifierResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  // The identifier is handed to the coder without a test, also when none was ever set.
  coder.encodeObject(groupIdentifier_, "groupIdentifier");
}
