#pragma once
// The credentials of one school-directory class: the teacher identity the
// directory issued for it and the certificates of its trusted students, read
// from the roster provider's current roster on first request and kept. The
// identity is read again once its certificate has ended; certificates that
// the daemon learns later are added by the provider. Main thread.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/protocol/MXKCredentialAccessSession.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/vsm/LSKVSMRosterProviding.h"

class MXKVSMCredentialAccessSession : public PFObject, public MXKCredentialAccessSession {
 public:
  // The directory's own identifier of the class a course identifier stands
  // for; nothing when there is none.
  using DirectoryIdentifierResolver = std::function<std::optional<std::string>(const FWFControlGroupIdentifier&)>;

  // Without a resolver the roster class whose identifier is the course
  // identifier's text is the course.
  MXKVSMCredentialAccessSession(FWFControlGroupIdentifierRef courseIdentifier, LSKVSMRosterProvidingRef rosterProvider,
                                DirectoryIdentifierResolver resolver = {});

  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }
  const LSKVSMRosterProvidingRef& rosterProvider() const { return rosterProvider_; }
  const std::optional<PFDate>& mentorixActiveIdentityExpirationDate() const { return expirationDate_; }

  // MXKCredentialAccessSession
  Certificates certificatesForStudentWithIdentifier(const std::string& studentIdentifier) override;
  std::shared_ptr<LSKIdentity> mentorixActiveIdentity() override;
  std::optional<std::string> mentorixActiveIdentityFingerprint() override;
  // A directory class has no staged successor: always nothing.
  std::shared_ptr<LSKIdentity> mentorixStagedIdentity() override { return nullptr; }
  std::optional<std::string> mentorixStagedIdentityFingerprint() override { return std::nullopt; }
  // Always a list, empty when the class has none.
  std::optional<Certificates> studentCertificates() override;

  // Adds certificates to the lists already read; lists not read yet will be
  // read from the roster, which holds them by then.
  void addCertificatesForStudentWithIdentifier(const Certificates& certificates, const std::string& studentIdentifier);

 private:
  LSKVSMCourseRef course() const;
  void faultInActiveIdentityIfNeeded();

  std::shared_ptr<LSKIdentity> activeIdentity_;
  std::optional<std::string> activeIdentityFingerprint_;
  FWFControlGroupIdentifierRef courseIdentifier_;
  LSKVSMRosterProvidingRef rosterProvider_;
  DirectoryIdentifierResolver resolver_;
  std::optional<PFDate> expirationDate_;
  std::map<std::string, Certificates> studentCertificatesByStudentIdentifier_;
  std::optional<Certificates> allStudentCertificates_;
};
