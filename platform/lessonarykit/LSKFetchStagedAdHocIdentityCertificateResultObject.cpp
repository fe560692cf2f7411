/*
 * Archives a result whose payload is one block of certificate data. The bytes pass through as they
 * are, with no parsing or checking here.
 */
#include "platform/lessonarykit/LSKFetchStagedAdHocIdentityCertificateResultObject.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKFetchStagedAdHocIdentityCertificateResultObject, KXTTaskResultObject);

LSKFetchStagedAdHocIdentityCertificateResultObject::LSKFetchStagedAdHocIdentityCertificateResultObject(PFCoder& coder)
    : KXTTaskResultObject(coder),
      stagedAdHocIdentityCertificate_(coder.decodeDataForKey("stagedAdHocIdentityCertificate")) {}

void LSKFetchStagedAdHocIdentityCertificateResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  // Must stay the key the constructor decodes, or the certificate does not come back.
  lsk_coding::encodeData(coder, stagedAdHocIdentityCertificate_, "stagedAdHocIdentityCertificate");
}
