/*
 * Turns the roster's manageable sites into MXKLocation objects, skipping null entries; nothing is
 * cached, so a later call sees the roster's current state.
 */
#include "MentorixKit/catalog/MXKRosterProviderBackedLocationProvider.h"

#include "MentorixKit/catalog/MXKLocation.h"

std::vector<std::shared_ptr<MXKLocation>> MXKRosterProviderBackedLocationProvider::locations() const {
  std::vector<std::shared_ptr<MXKLocation>> locations;
  for (const auto& location : rosterProvider_->locationsWithManagePermissions())
    if (location) locations.push_back(MXKLocation::locationWithVSMLocation(*location));
  return locations;
}
