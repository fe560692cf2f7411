// The catalog controller's access-list updater: lets this process use the
// managed catalog's teacher identity.

#include "MentorixKit/catalog/MXKCourseCatalogController.h"

#include "MentorixKit/catalog/MXKConcreteACLUpdater.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"

void MXKCourseCatalogController::updateACLForManagedMentorixIdentity() {
  ACLUpdater_->addCurrentProcessToACLForPersistentID(
      managedCatalog_ ? managedCatalog_->mentorixIdentityPersistentID() : std::nullopt, [](PFErrorRef) {});
}

std::shared_ptr<MXKACLUpdateStatusReporting> MXKCourseCatalogController::ACLUpdateStatusReporter() const {
  return ACLUpdater_;
}
