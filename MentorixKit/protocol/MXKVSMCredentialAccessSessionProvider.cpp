/*
 * Builds a new session for each request from one shared roster provider and resolver, and
 * remembers it only weakly, so the caller decides how long it lives. Certificates learned later
 * for a student are fanned out to the sessions that still have an owner. The session list has no
 * lock; the main-thread assertions in both methods are what guard it.
 */
#include "MentorixKit/protocol/MXKVSMCredentialAccessSessionProvider.h"

#include <algorithm>

#include "platform/foundation/PFAssert.h"

MXKVSMCredentialAccessSessionProvider::MXKVSMCredentialAccessSessionProvider(
    LSKVSMRosterProvidingRef rosterProvider, MXKVSMCredentialAccessSession::DirectoryIdentifierResolver resolver)
    : rosterProvider_(std::move(rosterProvider)), resolver_(std::move(resolver)) {}

std::shared_ptr<MXKVSMCredentialAccessSession>
MXKVSMCredentialAccessSessionProvider::credentialAccessSessionForCourseWithIdentifier(
    const FWFControlGroupIdentifierRef& courseIdentifier) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(courseIdentifier);
  auto session = std::make_shared<MXKVSMCredentialAccessSession>(courseIdentifier, rosterProvider_, resolver_);
  // Entries of released sessions go as new ones come, so the table stays as
  // small as the set of live sessions.
  std::erase_if(sessions_, [](const auto& weak) { return weak.expired(); });
  sessions_.push_back(session);
  return session;
}

void MXKVSMCredentialAccessSessionProvider::updateSessionsWithNewCertificatesForStudentWithIdentifier(
    const MXKCredentialAccessSession::Certificates& certificates, const std::string& studentIdentifier) {
  PF_ASSERT_MAIN_THREAD();
  for (const auto& weak : sessions_) {
    // lock() gives null for a released session, so a stale entry is skipped here and dropped when
    // the next session is made.
    if (auto session = weak.lock()) session->addCertificatesForStudentWithIdentifier(certificates, studentIdentifier);
  }
}
