/*
 * Moves stored values from one object store to another, key by key. The constructor checks the
 * stores and drops duplicate keys; migrate() then runs migrateKey for each one kept, in order. A
 * key goes through four steps: read the source, check the destination, write there, and then
 * remove from the source. A failure is logged and ends at most that key's migration, so the
 * remaining keys still get their turn.
 */
#include "MentorixKit/core/storage/MXKDefensiveMigrator.h"

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"

MXKDefensiveMigrator::MXKDefensiveMigrator(std::shared_ptr<MXKObjectStoring> source,
                                           std::shared_ptr<MXKObjectStoring> destination,
                                           std::vector<std::shared_ptr<MXKMigratorKey>> keys)
    : source_(std::move(source)), destination_(std::move(destination)) {
  // Checks the members, since the parameters have already been moved from and are null by now.
  PF_PARAMETER_ASSERT(source_ != nullptr);
  PF_PARAMETER_ASSERT(destination_ != nullptr);
  for (auto& key : keys) {
    PF_PARAMETER_ASSERT(key != nullptr);
    bool seen = false;
    // Compares with the keys kept so far, so the first of two equal keys wins: A, B, A becomes A,
    // B.
    for (const auto& kept : keys_) seen = seen || kept->isEqualToMigratorKey(*key);
    if (!seen) keys_.push_back(std::move(key));
  }
}

void MXKDefensiveMigrator::migrate() {
  for (const auto& key : keys_) migrateKey(*key);
}

void MXKDefensiveMigrator::migrateKey(const MXKMigratorKey& key) {
  const std::string me = className();
  const std::string name = key.description();

  PFErrorRef error;
  PFValue value = source_->storedValueForKeyOfClasses(key.keyString(), key.classes(), &error);
  // Null covers both a failed read and an absent value; the error tells them apart for the log,
  // and neither touches the destination.
  if (value.isNull()) {
    if (error)
      mxk_lessonaryGeneral().error(
          "%{public}@: failed to fetch value for %{public}@ from source store. Error: %{public}@", me, name,
          PFVerboseDescription(error));
    else
      mxk_lessonaryGeneral().info("%{public}@: nil value for key %{public}@ found in source store. Not migrating", me,
                                  name);
    return;
  }

  PFErrorRef destinationError;
  PFValue existing = destination_->storedValueForKeyOfClasses(key.keyString(), key.classes(), &destinationError);
  // A failed read doesn't count as an existing value, so the migration goes on and the write below
  // may replace whatever is stored there.
  if (destinationError) {
    mxk_lessonaryGeneral().error(
        "%{public}@: Error fetching value for key %{public}@ from destination store. Migrating anyway. Error: "
        "%{public}@",
        me, name, PFVerboseDescription(destinationError));
  } else if (!existing.isNull()) {
    // The destination's value wins, and the source keeps its own copy.
    mxk_lessonaryGeneral().error(
        "%{public}@: Destination store already contains value for key %{public}@. Not migrating", me, name);
    return;
  } else {
    mxk_lessonaryGeneral().info("%{public}@: Destination store does not contain value for key %{public}@. Migrating",
                                me, name);
  }

  PFErrorRef writeError;
  // Writing comes before removing, so a failed write leaves the value in the source for a later
  // run.
  if (!destination_->setStoredValueForKey(value, key.keyString(), &writeError)) {
    mxk_lessonaryGeneral().error(
        "%{public}@: failed to save value for key %{public}@ into destination. Keeping key in old store. Error: "
        "%{public}@",
        me, name, PFVerboseDescription(writeError));
    return;
  }

  PFErrorRef removeError;
  // If removal fails, the value is in both stores. A later run that reads it from the destination
  // stops at the check above and doesn't retry the removal.
  if (source_->removeStoredValueForKey(key.keyString(), &removeError))
    mxk_lessonaryGeneral().info("%{public}@: successfully migrated key %{public}@", me, name);
  else
    mxk_lessonaryGeneral().error(
        "%{public}@: saved key %{public}@ in destination but failed to remove from source. Error: %{public}@", me, name,
        PFVerboseDescription(removeError));
}
