#include "MentorixKit/catalog/MXKCourseCatalogController.h"

#include "MentorixKit/core/MXKDefensiveMigrator.h"
#include "MentorixKit/core/MXKObjectStoring.h"

MXKCourseCatalogController::MXKCourseCatalogController(std::shared_ptr<MXKObjectStoring> objectStore)
    : objectStore_(std::move(objectStore)) {}

std::shared_ptr<MXKObjectStoreMigrating> MXKCourseCatalogController::migratorWithSourceDestination(
    std::shared_ptr<MXKObjectStoring> source, std::shared_ptr<MXKObjectStoring> destination) {
  // No catalog keys yet: there is nothing of an earlier version to move.
  return std::make_shared<MXKDefensiveMigrator>(std::move(source), std::move(destination),
                                                std::vector<std::shared_ptr<MXKMigratorKey>>{});
}

void MXKCourseCatalogController::purgeInvalidStudentCertificates() {}
