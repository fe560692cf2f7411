/*
 * Archives a result whose payload is one block of data: the constructor decodes it under the key
 * that encodeWithCoder uses, and the base class goes first both ways.
 */
#include "platform/lessonarykit/LSKFetchResourceResultObject.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKFetchResourceResultObject, KXTTaskResultObject);

LSKFetchResourceResultObject::LSKFetchResourceResultObject(PFCoder& coder)
    : KXTTaskResultObject(coder), resourceData_(coder.decodeDataForKey("resourceData")) {}

void LSKFetchResourceResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  lsk_coding::encodeData(coder, resourceData_, "resourceData");
}
