// The catalog controller's teacher identities: the ad hoc teacher identity
// (made, staged, promoted, retired), every ad hoc course's private identity,
// and the per-course credential access sessions.

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKPersistentIDBackedCredentialAccessSession.h"
#include "MentorixKit/catalog/MXKVSMCourseCatalogSource.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKWhiteboard.h"
#include "MentorixKit/protocol/MXKPreferences.h"
#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFUUID.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"
#include "platform/lessonarykit/keychain/LSKIdentityConfiguration.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"

namespace {

// An identity counts as expired this long before its certificate ends.
constexpr double kExpiryMargin = 86400.0;
// The next identity is made this long before the expiry moment.
constexpr double kStagingLead = 15768000.0;

}  // namespace

// The fresh UUID in the name keeps two identities of the same teacher apart. The result may be
// null, and callers still have to add it to the access group to get the persistent ID that the
// catalog stores.
std::shared_ptr<LSKIdentity> MXKCourseCatalogController::makeMentorixIdentityWithUserIdentifier(
    const std::string& userIdentifier) const {
  LSKIdentityConfiguration configuration(PFFormat("leader: %@ %@", userIdentifier, PFUUID::UUID().UUIDString()));
  return LSKKeychainProvider::sharedProvider().keychain()->makeIdentityWithConfiguration(configuration);
}

// Works in a fixed order: make sure there is an active identity, find its expiry, promote the
// staged identity if the active one has expired, stage a successor if it is time, then refresh the
// courses' own identities. With a certificate ending on day 400, expiry falls on day 399 and
// staging 182.5 days earlier, at day 216.5. Everything is skipped outside ad hoc mode.
void MXKCourseCatalogController::updateMentorixIdentitiesIfNeeded() {
  if (!isAdHoc()) return;
  auto keychain = LSKKeychainProvider::sharedProvider().keychain();
  auto preferences = MXK::WB()->service<MXKPreferences>();
  const std::string teacher = adHocCatalog_->mentorixIdentifier().value_or("");
  const PFDate now = PFDate::now();
  bool changed = false;

  std::shared_ptr<LSKIdentity> identity;
  // Only a missing persistent ID leads to a new active identity here. An ID whose item is gone
  // leaves identity null and is dealt with by the expiry steps below.
  if (adHocCatalog_->mentorixIdentityPersistentID()) {
    identity = keychain->identityWithPersistentID(*adHocCatalog_->mentorixIdentityPersistentID());
  } else {
    identity = makeMentorixIdentityWithUserIdentifier(teacher);
    if (!identity) {
      mxk_lessonaryGeneral().error("Failed to create ad-hoc identity");
      // Leaving here also skips staging and the course identities; nothing has changed yet, so
      // there is nothing to save.
      return;
    }
    auto persistentID = keychain->addIdentityToAccessGroup(*identity, MXKPrivateIdentityGroupName);
    if (!persistentID) {
      mxk_lessonaryGeneral().error("Failed to add ad-hoc identity to the keychain");
      return;
    }
    adHocCatalog_->setMentorixIdentityPersistentID(persistentID);
    changed = true;
  }

  // An identity the keychain no longer returns has no expiry moment and
  // counts as expired.
  std::optional<PFDate> expiry;
  // The preference puts the expiry one second in the past, so the comparison with now holds
  // whatever the certificate says.
  if (preferences->expireMentorixIdentity()) {
    expiry = now.dateByAddingTimeInterval(-1);
  } else if (identity && identity->certificate()) {
    expiry = identity->certificate()->validityDateInterval().endDate().dateByAddingTimeInterval(-kExpiryMargin);
  }
  const bool expired = !expiry || *expiry <= now;

  // Both conditions are needed: an expired identity with no staged successor stays active, since
  // there is nothing to put in its place.
  if (adHocCatalog_->stagedMentorixIdentityPersistentID() && expired) {
    // The old item is discarded before its persistent ID is overwritten, because that ID is what
    // the keychain needs to find it.
    if (auto active = adHocCatalog_->mentorixIdentityPersistentID()) keychain->discardItemWithPersistentID(*active);
    adHocCatalog_->setMentorixIdentityPersistentID(adHocCatalog_->stagedMentorixIdentityPersistentID());
    adHocCatalog_->setStagedMentorixIdentityPersistentID(std::nullopt);
    changed = true;
  }

  // This comes after the promotion, so a staged place that was just vacated can be filled again in
  // the same pass.
  if (!adHocCatalog_->stagedMentorixIdentityPersistentID()) {
    std::optional<PFDate> stagingMoment;
    if (preferences->forceStageMentorixIdentity()) stagingMoment = now.dateByAddingTimeInterval(-1);
    else if (expiry) stagingMoment = expiry->dateByAddingTimeInterval(-kStagingLead);
    // No staging moment means the active identity or its certificate could not be had, and then a
    // successor is made at once.
    if (!stagingMoment || *stagingMoment <= now) {
      auto staged = makeMentorixIdentityWithUserIdentifier(teacher);
      if (!staged) {
        // A failure to stage is only logged. The active identity stays as it is, and the empty
        // staged place lets a later call try again.
        mxk_lessonaryGeneral().error("Failed to create staged ad-hoc identity");
      } else if (auto persistentID = keychain->addIdentityToAccessGroup(*staged, MXKPrivateIdentityGroupName)) {
        adHocCatalog_->setStagedMentorixIdentityPersistentID(persistentID);
        changed = true;
      } else {
        mxk_lessonaryGeneral().error("Failed to add staged ad-hoc identity to keychain");
      }
    }
  }

  // The call stands first so that it runs even when changed is already true; the other way round,
  // the short circuit would skip the courses.
  changed = updateAdHocCourseIdentities() || changed;
  if (changed) {
    saveCatalog(adHocCatalog_);
    notifyMentorixIdentitiesDidChange();
  }
}

// Refreshes each ad hoc course's private identity, then saves and announces the courses itself if
// any changed. The result tells the caller that the teacher identities have to be saved and
// announced as well.
bool MXKCourseCatalogController::updateAdHocCourseIdentities() {
  // The refreshed courses are ad hoc courses: they go back to the ad hoc
  // catalog (in sample mode the target user catalog is the sample catalog,
  // which must not gain them).
  bool changed = false;
  for (const auto& course : adHocCatalog_->courses()) {
    PFErrorRef replaced;
    // The refresh reports two things: its result says whether the course must be stored again, and
    // replaced is set when an identity had to be given up. The second is looked at on its own
    // below, so a problem is recorded whatever the result was.
    if (course->privateIdentity() && course->privateIdentity()->refreshIdentities(nullptr, &replaced)) {
      adHocCatalog_->upsertCourse(course);
      changed = true;
    }
    if (replaced && course->courseIdentifier()) {
      const std::string identifier = course->courseIdentifier()->stringValue();
      const auto kept = replaced->userInfoValue(LSKKeychainKeptItemPathKey).stringValue();
      const PFErrorRef underlying = replaced->underlyingError();
      // The underlying error is preferred in the text because it says why the item failed; the
      // outer error stands in when there is none.
      std::string problem = PFFormat(
          "The teacher identity of class \"%@\" (%@) could not be used (%@) and was replaced by a new one; devices "
          "enrolled in it before cannot connect until they are enrolled again.",
          course->courseName().value_or(""), identifier,
          underlying ? underlying->localizedDescription() : replaced->localizedDescription());
      problem += kept ? PFFormat(" The damaged item is kept at %@.", *kept) : std::string(" Its item was missing.");
      mxk_lessonaryGeneral().error("%{public}@", problem);
      // There is one text for each course identifier, so a later problem of the same course takes
      // the place of the earlier one.
      teacherIdentityProblems_[identifier] = std::move(problem);
    }
  }
  if (changed) {
    saveCatalog(adHocCatalog_);
    notifyCoursesDidChange();
  }
  return changed;
}

std::vector<std::string> MXKCourseCatalogController::teacherIdentityProblems() const {
  std::vector<std::string> problems;
  for (const auto& [course, problem] : teacherIdentityProblems_) problems.push_back(problem);
  return problems;
}

std::optional<std::string> MXKCourseCatalogController::teacherIdentityProblemForCourseWithIdentifier(
    const FWFControlGroupIdentifier& course) const {
  // The lookup uses the identifier's string form, the same form under which
  // updateAdHocCourseIdentities files the problem.
  auto found = teacherIdentityProblems_.find(course.stringValue());
  return found == teacherIdentityProblems_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

// Hands out one shared session per course for as long as somebody holds it. The map keeps weak
// references, so once the last holder lets go, the next call finds a dead entry and makes a new
// session.
MXKCredentialAccessSessionRef MXKCourseCatalogController::credentialAccessSessionForCourseWithIdentifier(
    const FWFControlGroupIdentifierRef& identifier) {
  // Organization and group together form the key, so equal group IDs in two organizations do not
  // share a session.
  auto key = std::make_pair(identifier->organizationUUID(), identifier->groupID());
  if (auto live = credentialAccessSessionsByCourseIdentifier_[key].lock()) return live;
  MXKCredentialAccessSessionRef session;
  // In VSM mode the source is asked first. If it gives no session, or in another mode, the session
  // is one backed by persistent IDs; it is given this controller, whose credentialAccessSession
  // methods below answer for sessions of that type.
  if (isVSM() && VSMCourseCatalogController_)
    session = VSMCourseCatalogController_->credentialAccessSessionForCourseWithIdentifier(identifier);
  if (!session) session = std::make_shared<MXKPersistentIDBackedCredentialAccessSession>(identifier, this);
  credentialAccessSessionsByCourseIdentifier_[key] = session;
  return session;
}

bool MXKCourseCatalogController::ingestCertificatesForVSMStudentIdentifier(
    const std::vector<std::shared_ptr<LSKCertificate>>& certificates, const std::string& studentIdentifier,
    PFErrorRef* error) {
  // There is nowhere to put the certificates without a VSM source, so the call fails with the mode
  // error before looking at them.
  if (!VSMCourseCatalogController_) return PFSetError(error, MXKError(MXKErrorCodeUnavailableInMode));
  return VSMCourseCatalogController_->ingestCertificatesForStudentIdentifier(certificates, studentIdentifier, error);
}

bool MXKCourseCatalogController::ingestCertificateDatasForVSMStudentIdentifierKeychain(
    const std::vector<PFData>& certificateDatas, const std::string& studentIdentifier, PFErrorRef* error,
    const std::shared_ptr<LSKKeychain>& keychain) {
  std::vector<std::shared_ptr<LSKCertificate>> certificates;
  for (const PFData& data : certificateDatas) {
    // Data that cannot be turned into a certificate is logged and left out, and the rest go on:
    // three items with one unreadable hand over two certificates. If none can be read, an empty
    // list is still passed on and the source decides the result.
    if (auto certificate = keychain->makeCertificateWithData(data)) certificates.push_back(certificate);
    else mxk_lessonaryVSM().error("Failed to turn certificate data into a certificate");
  }
  return ingestCertificatesForVSMStudentIdentifier(certificates, studentIdentifier, error);
}

std::optional<PFData>
MXKCourseCatalogController::credentialAccessSessionMentorixActiveIdentityPersistentIDForCourseWithIdentifier(
    const MXKPersistentIDBackedCredentialAccessSession* session, const FWFControlGroupIdentifier& id) {
  // The catalog is looked up at the time of the call and not remembered by the session, so after a
  // change of target catalog the same session gets its answers from the new one. The target class
  // catalog must be set; the methods below rely on this too.
  return targetClassCatalog_->credentialAccessSessionMentorixActiveIdentityPersistentIDForCourseWithIdentifier(session,
                                                                                                              id);
}

std::optional<PFData>
MXKCourseCatalogController::credentialAccessSessionMentorixStagedIdentityPersistentIDForCourseWithIdentifier(
    const MXKPersistentIDBackedCredentialAccessSession* session, const FWFControlGroupIdentifier& id) {
  return targetClassCatalog_->credentialAccessSessionMentorixStagedIdentityPersistentIDForCourseWithIdentifier(session,
                                                                                                              id);
}

std::optional<MXKPersistentIDSet>
MXKCourseCatalogController::credentialAccessSessionStudentCertificatePersistentIDsForCourseWithIdentifier(
    const MXKPersistentIDBackedCredentialAccessSession* session, const FWFControlGroupIdentifier& id) {
  return targetClassCatalog_->credentialAccessSessionStudentCertificatePersistentIDsForCourseWithIdentifier(session, id);
}

// The catalog's own version: another catalog put in its place has another.
std::optional<std::uint64_t> MXKCourseCatalogController::credentialAccessSessionStudentCertificatesVersion(
    const MXKPersistentIDBackedCredentialAccessSession* session) {
  return targetClassCatalog_->credentialAccessSessionStudentCertificatesVersion(session);
}

MXKPersistentIDSet
MXKCourseCatalogController::credentialAccessSessionStudentCertificatePersistentIDsForCourseWithIdentifierStudentIdentifier(
    const MXKPersistentIDBackedCredentialAccessSession* session, const FWFControlGroupIdentifier& id,
    const std::string& studentIdentifier) {
  return targetClassCatalog_
      ->credentialAccessSessionStudentCertificatePersistentIDsForCourseWithIdentifierStudentIdentifier(
          session, id, studentIdentifier);
}
