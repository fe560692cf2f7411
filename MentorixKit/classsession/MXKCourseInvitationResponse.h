#pragma once
// A device's answer to a course invitation, as the invitation session judges
// it: the PIN typed, the student described, the device's certificate (local
// network only) and the student's picture.

#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/catalog/MXKStudent.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"

class MXKCourseInvitationResponse : public PFObject {
 public:
  std::string pin;
  std::shared_ptr<MXKStudent> student;
  // The leaf certificate of the device's secured transport; none over the relay.
  LSKCertificateRef publicCertificate;
  std::optional<PFData> imageData;
};

using MXKCourseInvitationResponseRef = std::shared_ptr<MXKCourseInvitationResponse>;
