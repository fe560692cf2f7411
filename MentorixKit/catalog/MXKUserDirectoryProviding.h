#pragma once
// Hands out the student or teacher directory of some sites of the school.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKUserDirectory.h"

class MXKUserDirectoryProviding {
 public:
  virtual ~MXKUserDirectoryProviding() = default;
  // All sites when `locationIDs` is missing.
  virtual MXKUserDirectoryRef userDirectoryForLocationIDsSearchingForMentorixs(
      const std::optional<std::vector<std::string>>& locationIDs, bool searchingForMentorixs) = 0;
};

using MXKUserDirectoryProvidingRef = std::shared_ptr<MXKUserDirectoryProviding>;
