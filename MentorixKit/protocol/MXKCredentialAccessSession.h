#pragma once
// What a secured connection with a student device asks about one course:
// the teacher identity to present and its fingerprint, the staged successor,
// and the student certificates to trust, in all or for one student. Sessions
// fetch each item on its first request and keep it. Main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

class LSKCertificate;
class LSKIdentity;

class MXKCredentialAccessSession {
 public:
  using Certificates = std::vector<std::shared_ptr<LSKCertificate>>;

  virtual ~MXKCredentialAccessSession() = default;

  // Possibly empty.
  virtual Certificates certificatesForStudentWithIdentifier(const std::string& studentIdentifier) = 0;
  virtual std::shared_ptr<LSKIdentity> mentorixActiveIdentity() = 0;
  virtual std::optional<std::string> mentorixActiveIdentityFingerprint() = 0;
  virtual std::shared_ptr<LSKIdentity> mentorixStagedIdentity() = 0;
  virtual std::optional<std::string> mentorixStagedIdentityFingerprint() = 0;
  // Every trusted student certificate of the course; nothing when the
  // course's source holds no collection at all (an unknown course), which
  // callers tell apart from an empty one.
  virtual std::optional<Certificates> studentCertificates() = 0;
};

using MXKCredentialAccessSessionRef = std::shared_ptr<MXKCredentialAccessSession>;
