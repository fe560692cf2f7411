#pragma once
// Tells a student device to leave a class (control group) led by the given
// teachers.

#include <optional>
#include <string>
#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKLeaveControlGroupRequest : public KXTTaskRequest {
 public:
  LSKLeaveControlGroupRequest() = default;
  PF_CODED_FIELDS(LSKLeaveControlGroupRequest)

  const FWFControlGroupIdentifierRef& groupIdentifier() const { return groupIdentifier_; }
  void setGroupIdentifier(FWFControlGroupIdentifierRef identifier) { groupIdentifier_ = std::move(identifier); }
  // The identifiers of the class's teachers.
  const std::optional<std::vector<std::string>>& leaderIdentifiers() const { return leaderIdentifiers_; }
  void setLeaderIdentifiers(std::optional<std::vector<std::string>> identifiers) {
    leaderIdentifiers_ = std::move(identifiers);
  }

 private:
  FWFControlGroupIdentifierRef groupIdentifier_;
  std::optional<std::vector<std::string>> leaderIdentifiers_;
};
