/*
 * Registers the staged-certificate answer and lists the certificate data as its one coded field,
 * which the description is also built from.
 */
#include "platform/lessonarykit/requests/LSKFetchStagedAdHocIdentityCertificateResultObject.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKFetchStagedAdHocIdentityCertificateResultObject, KXTTaskResultObject);

PF_FIELDS(LSKFetchStagedAdHocIdentityCertificateResultObject, KXTTaskResultObject,
          PF_FIELD(stagedAdHocIdentityCertificate))

std::string LSKFetchStagedAdHocIdentityCertificateResultObject::description() const {
  return PFFieldsDescription(*this);
}
