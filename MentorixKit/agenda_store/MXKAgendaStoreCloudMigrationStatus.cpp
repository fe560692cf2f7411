// Whether there is anything to offer to move to the cloud, and the marker
// that records, per cloud account, that the offer has been answered.
#include "MentorixKit/agenda_store/MXKAgendaStore.h"
#include "MentorixKit/core/files/MXKFileSystemPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"

bool MXKAgendaStore::isCloudMigrationMarkerPresent() {
  if (cachedIsCloudMigrationMarkerPresent_) return *cachedIsCloudMigrationMarkerPresent_;
  auto fileSystem = MXK::P()->fileSystem();
  auto marker = fileSystem->agendaCloudMigrationMarkerURL();
  // Without a place for the marker the offer is never made.
  if (!marker) return true;
  auto data = fileSystem->dataWithContentsOfURL(*marker, nullptr);
  if (!data) {
    cachedIsCloudMigrationMarkerPresent_ = false;
    return false;
  }
  auto token = fileSystem->cloudToken();
  if (token && *token == *data) {
    cachedIsCloudMigrationMarkerPresent_ = true;
    return true;
  }
  // Another account's answer, or no account: it no longer counts.
  (void)fileSystem->removeItemAtURL(*marker, nullptr);
  cachedIsCloudMigrationMarkerPresent_ = false;
  return false;
}

MXKAgendaStore::CloudMigrationStatus MXKAgendaStore::currentCloudMigrationStatus(const FilePointers& given) {
  const FilePointers& list = given ? given : filePointers_.value();
  if (!list) return CloudMigrationStatus::unknown();
  if (!MXK::P()->fileSystem()->isCloudAvailable()) return CloudMigrationStatus::unavailable();
  if (isCloudMigrationMarkerPresent()) return CloudMigrationStatus::resolved();
  std::vector<MXKAgendaDescriptorRef> candidates;
  for (const auto& pointer : *list)
    if (pointer->descriptor()->canMigrateToCloud()) candidates.push_back(pointer->descriptor());
  if (candidates.empty()) return CloudMigrationStatus::resolved();
  return CloudMigrationStatus::available(std::move(candidates));
}

void MXKAgendaStore::evaluateCloudMigrationStatusWithFilePointers(const FilePointers& filePointers) {
  auto status = currentCloudMigrationStatus(filePointers);
  if (!(status == cloudMigrationStatus_.value())) cloudMigrationStatus_.set(status);
}

void MXKAgendaStore::cloudStateDidChangeIsAvailable(bool isAvailable) {
  auto fileSystem = MXK::P()->fileSystem();
  if (!isAvailable) {
    if (auto marker = fileSystem->agendaCloudMigrationMarkerURL()) {
      (void)fileSystem->removeItemAtURL(*marker, nullptr);
      cachedIsCloudMigrationMarkerPresent_ = false;
    }
  }
  evaluateCloudMigrationStatusWithFilePointers(std::nullopt);
}
