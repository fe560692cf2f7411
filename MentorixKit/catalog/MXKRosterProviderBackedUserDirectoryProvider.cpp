/*
 * Picks the roster's teacher or student directory for the given sites and wraps it, so that
 * callers page through student records whichever was chosen. When the roster has no directory the
 * result is null, which callers must check.
 */
#include "MentorixKit/catalog/MXKRosterProviderBackedUserDirectoryProvider.h"

#include "MentorixKit/catalog/MXKVSMUserDirectoryBackedUserDirectory.h"

MXKUserDirectoryRef MXKRosterProviderBackedUserDirectoryProvider::userDirectoryForLocationIDsSearchingForMentorixs(
    const std::optional<std::vector<std::string>>& locationIDs, bool searchingForMentorixs) {
  auto directory = searchingForMentorixs ? rosterProvider_->mentorixDirectoryForLocationIDs(locationIDs)
                                         : rosterProvider_->studentDirectoryForLocationIDs(locationIDs);
  if (!directory) return nullptr;
  return std::make_shared<MXKVSMUserDirectoryBackedUserDirectory>(std::move(directory));
}
