#pragma once
// Makes the credential access sessions of school-directory classes and hands
// certificates the daemon learns for a student to every session still alive.
// It never keeps a session alive itself. Main thread.

#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/protocol/MXKVSMCredentialAccessSession.h"
#include "platform/foundation/PFObject.h"

class MXKVSMCredentialAccessSessionProvider : public PFObject {
 public:
  explicit MXKVSMCredentialAccessSessionProvider(
      LSKVSMRosterProvidingRef rosterProvider,
      MXKVSMCredentialAccessSession::DirectoryIdentifierResolver resolver = {});

  const LSKVSMRosterProvidingRef& rosterProvider() const { return rosterProvider_; }

  // A new session on every call; a missing identifier is a programming error.
  std::shared_ptr<MXKVSMCredentialAccessSession> credentialAccessSessionForCourseWithIdentifier(
      const FWFControlGroupIdentifierRef& courseIdentifier);
  void updateSessionsWithNewCertificatesForStudentWithIdentifier(const MXKCredentialAccessSession::Certificates& certificates,
                                                                 const std::string& studentIdentifier);

 private:
  LSKVSMRosterProvidingRef rosterProvider_;
  MXKVSMCredentialAccessSession::DirectoryIdentifierResolver resolver_;
  std::vector<std::weak_ptr<MXKVSMCredentialAccessSession>> sessions_;
};
