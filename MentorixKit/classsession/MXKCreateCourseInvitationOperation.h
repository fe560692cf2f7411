#pragma once
// The invitation of a class as a device would be shown it, made without a
// session (the command-line tool uses it): the class's identifier, name,
// description, mascot and colour, the teacher's name and the teacher
// certificate to trust. The class need not be the active one; a class that
// does not exist is error 10, and one whose teacher has no identity
// certificate error 16.

#include <memory>
#include <vector>

#include "MentorixKit/catalog/MXKCatalogTaskOperationBody.h"
#include "platform/foundation/PFData.h"

class LSKCertificate;

class MXKCreateCourseInvitationOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKCreateCourseInvitationOperation)

 public:
  // The certificate's DER data, or nothing when there is no certificate.
  static std::vector<PFData> anchorCertificateDatasWithCertificate(const std::shared_ptr<LSKCertificate>& certificate);
};
