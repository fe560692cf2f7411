#pragma once
// One sweep of a catalog's student certificates: every stored anchor whose
// certificate fails validation is deleted from the keychain, and so is every
// valid one whose validity is not older than that of a certificate refused
// for being too large; the surviving IDs are written back to the catalog.

#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/catalog/MXKCourseCatalogInterface.h"
#include "platform/foundation/PFObject.h"

class LSKKeychain;
class MXKCertificateValidating;
class MXKCourseCatalogHousekeeper;

class MXKCourseCatalogHousekeeperDelegate {
 public:
  virtual ~MXKCourseCatalogHousekeeperDelegate() = default;
  // The IDs stored for the student in the class, or nothing.
  virtual std::optional<MXKPersistentIDSet> housekeeperStudentCertificatePersistentIDsForCourseWithIdentifierStudentIdentifier(
      const MXKCourseCatalogHousekeeper& housekeeper, const FWFControlGroupIdentifier& courseIdentifier,
      const std::string& studentIdentifier) = 0;
};

class MXKCourseCatalogHousekeeper : public PFObject {
 public:
  MXKCourseCatalogHousekeeper(MXKCourseCatalogInterface& courseCatalog,
                              std::shared_ptr<const MXKCertificateValidating> certificateValidator);

  void setDelegate(MXKCourseCatalogHousekeeperDelegate* delegate) { delegate_ = delegate; }
  void sweep();
  // The IDs to keep.
  MXKPersistentIDSet performSweepingForStudentIdentifierPersistentIDs(const std::string& studentIdentifier,
                                                                      const MXKPersistentIDSet& persistentIDs);

 private:
  std::shared_ptr<LSKKeychain> keychain() const;

  // The catalog owns the housekeeper for the one sweep it runs, so plain
  // references are safe here.
  MXKCourseCatalogInterface& courseCatalog_;
  std::shared_ptr<const MXKCertificateValidating> certificateValidator_;
  MXKCourseCatalogHousekeeperDelegate* delegate_ = nullptr;
};
