#pragma once
// The daemon's user directories: the roster's student or teacher directory of
// the given sites, as student records.

#include "MentorixKit/catalog/MXKUserDirectoryProviding.h"
#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/vsm/LSKVSMRosterProviding.h"

class MXKRosterProviderBackedUserDirectoryProvider : public PFObject, public MXKUserDirectoryProviding {
 public:
  explicit MXKRosterProviderBackedUserDirectoryProvider(LSKVSMRosterProvidingRef provider)
      : rosterProvider_(std::move(provider)) {}

  MXKUserDirectoryRef userDirectoryForLocationIDsSearchingForMentorixs(
      const std::optional<std::vector<std::string>>& locationIDs, bool searchingForMentorixs) override;

 private:
  LSKVSMRosterProvidingRef rosterProvider_;
};
