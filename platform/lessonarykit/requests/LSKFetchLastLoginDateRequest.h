#pragma once
// Asks a shared device when each of some accounts last logged in on it.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKFetchLastLoginDateRequest : public KXTTaskRequest {
 public:
  LSKFetchLastLoginDateRequest() = default;
  PF_CODED_FIELDS(LSKFetchLastLoginDateRequest)

 public:
  // The account names asked about (each once).
  const std::optional<std::vector<std::string>>& vorelIDs() const { return vorelIDs_; }
  void setVorelIDs(std::optional<std::vector<std::string>> value) { vorelIDs_ = std::move(value); }

  std::string whitelistedClassForResultObject() const override { return "LSKFetchLastLoginDateResultObject"; }
  std::string description() const override;

 private:
  std::optional<std::vector<std::string>> vorelIDs_;
};
