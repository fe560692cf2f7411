/*
 * Answers feature restrictions by reading a property list afresh on each call and mapping one
 * entry to a three-way value. Nothing is cached, so every question costs a file read, and the
 * provider's stores use the default location.
 */
#include "platform/lessonarykit/configuration/LSKFeatureDataStore.h"

#include "platform/foundation/PFPath.h"
#include "platform/lessonarykit/configuration/LSKConfigurationFiles.h"
#include "platform/lessonarykit/configuration/LSKFeatureDataStoreProvider.h"
#include "platform/lessonarykit/LSKLoggers.h"

LSKRestrictionValue LSKFileFeatureDataStore::boolRestrictionForFeature(const std::string& feature) const {
  const std::string path =
      path_.empty() ? PFPathByAppendingComponent(LSKConfigurationDirectory(), LSKRestrictionsFileName) : path_;
  PFErrorRef error;
  auto restrictions = LSKReadConfigurationFile(path, &error);
  if (!restrictions) {
    // A missing file leaves the error empty and passes silently; only a real read or format
    // failure is logged. Both then answer NotSet.
    if (error) {
      lsk_lessonaryConfiguration().error("Ignoring unreadable restrictions: %{public}@", error->verboseDescription());
    }
    return LSKRestrictionValue::NotSet;
  }
  auto it = restrictions->find(feature);
  if (it == restrictions->end()) return LSKRestrictionValue::NotSet;
  auto allowed = it->second.boolValue();
  // An entry that yields no boolean is treated like an absent one, so it neither allows nor
  // forbids.
  if (!allowed) return LSKRestrictionValue::NotSet;
  return *allowed ? LSKRestrictionValue::Allowed : LSKRestrictionValue::NotAllowed;
}

std::shared_ptr<LSKFeatureDataStoreProtocol> LSKFeatureDataStoreProvider::makeFeatureDataStore() const {
  return std::make_shared<LSKFileFeatureDataStore>();
}
