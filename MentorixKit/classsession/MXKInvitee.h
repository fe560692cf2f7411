#pragma once
// A student whose device answered a PIN invitation with the right PIN: the
// student as the device described it (written to the catalog only when the
// teacher enrols the student, and never over a student the catalog has),
// the connection it came through and the device's certificate (none over
// the relay, and then the student cannot be enrolled).

#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/classsession/MXKInvitationConnectionManager.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"

class MXKInvitee : public PFObject {
 public:
  MXKInvitee(std::shared_ptr<MXKStudent> student, LSKCertificateRef publicCertificate,
             std::shared_ptr<MXKInvitationConnectionManager> connectionManager)
      : student_(std::move(student)),
        publicCertificate_(std::move(publicCertificate)),
        connectionManager_(std::move(connectionManager)) {}

  const std::shared_ptr<MXKStudent>& student() const { return student_; }
  const LSKCertificateRef& publicCertificate() const { return publicCertificate_; }
  const std::shared_ptr<MXKInvitationConnectionManager>& connectionManager() const { return connectionManager_; }

  std::string description() const override {
    return PFFormat("<%@: %p> { connection = %@ }", className(), static_cast<const void*>(this), connectionManager_);
  }

 private:
  std::shared_ptr<MXKStudent> student_;
  LSKCertificateRef publicCertificate_;
  std::shared_ptr<MXKInvitationConnectionManager> connectionManager_;
};

using MXKInviteeRef = std::shared_ptr<MXKInvitee>;
