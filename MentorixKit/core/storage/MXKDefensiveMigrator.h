#pragma once
// Moves keys from one object store to another without ever replacing what
// the destination holds. A key that fails at any step stays in the source,
// so a later run retries it. The migrator only logs; it never stops early.

#include <memory>
#include <vector>

#include "MentorixKit/core/storage/MXKMigratorKey.h"
#include "MentorixKit/core/storage/MXKObjectStoring.h"
#include "platform/foundation/PFObject.h"

class MXKObjectStoreMigrating {
 public:
  virtual ~MXKObjectStoreMigrating() = default;
  virtual void migrate() = 0;
};

class MXKDefensiveMigrator : public PFObject, public MXKObjectStoreMigrating {
 public:
  // Keys are migrated in order; a key equal to an earlier one is dropped.
  MXKDefensiveMigrator(std::shared_ptr<MXKObjectStoring> source, std::shared_ptr<MXKObjectStoring> destination,
                       std::vector<std::shared_ptr<MXKMigratorKey>> keys);

  void migrate() override;

 private:
  void migrateKey(const MXKMigratorKey& key);

  std::shared_ptr<MXKObjectStoring> source_;
  std::shared_ptr<MXKObjectStoring> destination_;
  std::vector<std::shared_ptr<MXKMigratorKey>> keys_;
};
