/*
 * Carries one identifier from the side that answers to the side that asked. A default-made object
 * has none, which is a proper answer and not a failure, so readers must test the identifier before
 * using it.
 */
#pragma once
// The class in session, or nothing when no class is.

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskResultObject.h"

class LSKFetchActiveControlGroupIdentifierResultObject : public KXTTaskResultObject {
 public:
  LSKFetchActiveControlGroupIdentifierResultObject() = default;
  PF_CODED_FIELDS(LSKFetchActiveControlGroupIdentifierResultObject)

  const FWFControlGroupIdentifierRef& groupIdentifier() const { return groupIdentifier_; }
  void setGroupIdentifier(FWFControlGroupIdentifierRef identifier) { groupIdentifier_ = std::move(identifier); }

 private:
  FWFControlGroupIdentifierRef groupIdentifier_;
};
