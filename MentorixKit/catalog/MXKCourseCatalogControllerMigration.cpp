// The catalog controller's migrations: moving the stored catalogs from one
// store to another, and giving old ad hoc courses the teacher identities
// they were made without.

#include "MentorixKit/catalog/MXKCourseCatalogController.h"

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKCourseCatalogControllerSupport.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/storage/MXKDefensiveMigrator.h"
#include "MentorixKit/core/storage/MXKMigratorKey.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"

using namespace mxk_course_catalog_controller;

// Covers five of the six stored catalogs; the sample catalog's key is not among them. Each key
// carries the classes its value may be decoded to, the same list that reading a slot uses. The
// migrator is only built here; running it is up to the caller.
std::shared_ptr<MXKDefensiveMigrator> MXKCourseCatalogController::migratorWithSourceDestination(
    std::shared_ptr<MXKObjectStoring> source, std::shared_ptr<MXKObjectStoring> destination) {
  std::vector<std::shared_ptr<MXKMigratorKey>> keys;
  for (const char* key : {MXKManagedCourseCatalogKey, MXKUserCourseCatalogKey, MXKVSMCourseCatalogKey,
                          MXKVSMUserCourseCatalogKey, MXKAdHocCourseCatalogKey}) {
    keys.push_back(std::make_shared<MXKMigratorKey>(key, catalogClasses()));
  }
  return std::make_shared<MXKDefensiveMigrator>(std::move(source), std::move(destination), std::move(keys));
}

// Changes the courses in memory only, so saving is left to the caller.
void MXKCourseCatalogController::migrateCatalogs() {
  const std::string teacher = mentorixIdentifier().value_or("");
  for (const auto& course : adHocCatalog_->courses()) {
    if (auto identity = course->privateIdentity()) {
      // A course with its own identity keeps it and only has the teacher's identifier brought up
      // to date, which makes a second run harmless to identities inserted by the first.
      identity->setMentorixIdentifier(teacher);
    } else {
      mxk_lessonaryGeneral().info("Inserting AdHoc catalog identities into course");
      // The course starts out with the catalog's active and staged persistent IDs, so it refers to
      // the same keychain items and no new identity is made.
      course->setPrivateIdentity(std::make_shared<MXKPrivateIdentity>(
          adHocCatalog_->mentorixIdentityPersistentID(), adHocCatalog_->stagedMentorixIdentityPersistentID(), teacher));
    }
  }
}
