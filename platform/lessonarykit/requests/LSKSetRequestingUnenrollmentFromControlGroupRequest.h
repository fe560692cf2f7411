#pragma once
// Sets on a student device whether it is asking to leave a class; the
// teacher denies such a request by setting it back to NO.

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKSetRequestingUnenrollmentFromControlGroupRequest : public KXTTaskRequest {
 public:
  LSKSetRequestingUnenrollmentFromControlGroupRequest() = default;
  PF_CODED_FIELDS(LSKSetRequestingUnenrollmentFromControlGroupRequest)

  const FWFControlGroupIdentifierRef& groupIdentifier() const { return groupIdentifier_; }
  void setGroupIdentifier(FWFControlGroupIdentifierRef identifier) { groupIdentifier_ = std::move(identifier); }
  bool requestingUnenroll() const { return requestingUnenroll_; }
  void setRequestingUnenroll(bool requesting) { requestingUnenroll_ = requesting; }

 private:
  FWFControlGroupIdentifierRef groupIdentifier_;
  bool requestingUnenroll_ = false;
};
