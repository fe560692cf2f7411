#pragma once
// The daemon's owner of the teacher's course catalogs, kept in one object
// store. Main thread.

#include <memory>

#include "platform/foundation/PFObject.h"

class MXKObjectStoring;
class MXKObjectStoreMigrating;

class MXKCourseCatalogController : public PFObject {
 public:
  explicit MXKCourseCatalogController(std::shared_ptr<MXKObjectStoring> objectStore);

  // Moves the catalogs an earlier version kept in `source` into `destination`.
  static std::shared_ptr<MXKObjectStoreMigrating> migratorWithSourceDestination(
      std::shared_ptr<MXKObjectStoring> source, std::shared_ptr<MXKObjectStoring> destination);

  const std::shared_ptr<MXKObjectStoring>& objectStore() const { return objectStore_; }

  // Removes student certificates that no catalog refers to any longer.
  void purgeInvalidStudentCertificates();

 private:
  std::shared_ptr<MXKObjectStoring> objectStore_;
};
