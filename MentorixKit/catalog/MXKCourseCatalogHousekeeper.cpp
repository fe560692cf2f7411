/*
 * Walks each course's students, checks their stored certificates against the keychain and the
 * validator, and trims the catalog to match. sweep() gets the stored IDs from the delegate, hands
 * them to performSweepingForStudentIdentifierPersistentIDs, which deletes keychain items as it
 * goes, and writes the surviving set back if it changed. The delegate must be set before sweep(),
 * since without one no IDs are found and nothing is purged. The catalog and the delegate are held
 * without ownership and must outlive the sweep.
 */
#include "MentorixKit/catalog/MXKCourseCatalogHousekeeper.h"

#include <map>

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKCertificateValidating.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "platform/foundation/PFDateInterval.h"
#include "platform/lessonarykit/LSKDataAdditions.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"

namespace {

bool isCertificateTooLargeError(const PFErrorRef& error) {
  // The domain is compared as well, since a code is only meaningful within its domain.
  return error && error->domain() == MXKErrorDomain && error->code() == MXKErrorCodeCertificateTooLarge;
}

// Earlier start first, then shorter duration first.
bool isAscending(const PFDateInterval& a, const PFDateInterval& b) {
  if (a.startDate() != b.startDate()) return a.startDate() < b.startDate();
  return a.duration() < b.duration();
}

// A is newer than or equal to B when A does not sort before B.
bool isDateIntervalNewerThanOrEqualToDateInterval(const PFDateInterval& a, const PFDateInterval& b) {
  // Equal intervals count as newer, so a valid certificate with exactly the cutoff's interval is
  // purged too.
  return !isAscending(a, b);
}

}  // namespace

MXKCourseCatalogHousekeeper::MXKCourseCatalogHousekeeper(
    MXKCourseCatalogInterface& courseCatalog, std::shared_ptr<const MXKCertificateValidating> certificateValidator)
    : courseCatalog_(courseCatalog), certificateValidator_(std::move(certificateValidator)) {}

std::shared_ptr<LSKKeychain> MXKCourseCatalogHousekeeper::keychain() const {
  return LSKKeychainProvider::sharedProvider().keychain();
}

void MXKCourseCatalogHousekeeper::sweep() {
  for (const auto& course : courseCatalog_.courses()) {
    const auto& identifier = course->courseIdentifier();
    // Both values are dereferenced below, so a course lacking either is passed over.
    if (!identifier || !course->studentIdentifiers()) continue;
    for (const auto& studentIdentifier : *course->studentIdentifiers()) {
      // Stays empty when nothing is stored, which differs from a stored but empty set.
      std::optional<MXKPersistentIDSet> stored;
      if (delegate_) {
        stored = delegate_->housekeeperStudentCertificatePersistentIDsForCourseWithIdentifierStudentIdentifier(
            *this, *identifier, studentIdentifier);
      }
      MXKPersistentIDSet kept =
          performSweepingForStudentIdentifierPersistentIDs(studentIdentifier, stored.value_or(MXKPersistentIDSet()));
      // Writes only on a real change, and never creates an entry for a student who had none.
      if (stored && *stored != kept) {
        courseCatalog_.setStudentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier(
            kept, studentIdentifier, identifier);
      }
    }
  }
}

// Works in two passes: the cutoff is known only after all certificates are checked, and a valid
// one may be visited before the oversized one that condemns it.
MXKPersistentIDSet MXKCourseCatalogHousekeeper::performSweepingForStudentIdentifierPersistentIDs(
    const std::string&, const MXKPersistentIDSet& persistentIDs) {
  auto chain = keychain();
  std::map<PFData, PFDateInterval, PFDataLess> table;
  std::optional<PFDateInterval> oldestTooLarge;
  for (const PFData& persistentID : persistentIDs) {
    auto certificate = chain->certificateWithPersistentID(persistentID);
    // An ID with no keychain item never enters the table, so it is missing from the result as
    // well.
    if (!certificate) continue;
    PFErrorRef error;
    if (certificateValidator_->isCertificateValid(certificate, &error)) {
      table.emplace(persistentID, certificate->validityDateInterval());
      continue;
    }
    mxk_lessonaryGeneral().error("Purging invalid student certificate. Validity error: %{public}@",
                                 PFVerboseDescription(error));
    chain->discardItemWithPersistentID(persistentID);
    if (isCertificateTooLargeError(error)) {
      const PFDateInterval& interval = certificate->validityDateInterval();
      // Keeps the earliest interval: oversized certificates starting 1 March and 1 January give a
      // cutoff of 1 January.
      if (!oldestTooLarge || isAscending(interval, *oldestTooLarge)) oldestTooLarge = interval;
    }
  }
  if (oldestTooLarge) {
    for (auto it = table.begin(); it != table.end();) {
      // With that cutoff, a valid certificate starting 1 February goes and one starting the
      // previous December stays.
      if (isDateIntervalNewerThanOrEqualToDateInterval(it->second, *oldestTooLarge)) {
        mxk_lessonaryGeneral().error(
            "Purging valid student certificate %{public}@ because an invalid certificate with an older "
            "validity-date-interval exists",
            lsk_hexString(it->first));
        chain->discardItemWithPersistentID(it->first);
        // The ID is used before this erase, which invalidates the iterator and returns the next
        // one.
        it = table.erase(it);
      } else {
        ++it;
      }
    }
  }
  MXKPersistentIDSet kept;
  for (const auto& [persistentID, interval] : table) kept.insert(persistentID);
  return kept;
}
