/*
 * Carries one group identifier as a task result, filled either by setGroupIdentifier on the
 * answering side or by the coding constructor on the receiving side.
 */
#pragma once
// The class in session, or nothing when no class is.

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/kestrix/KXTTaskResultObject.h"

class LSKFetchActiveControlGroupIdentifierResultObject : public KXTTaskResultObject {
 public:
  LSKFetchActiveControlGroupIdentifierResultObject() = default;
  explicit LSKFetchActiveControlGroupIdentifierResultObject(PFCoder& coder);

  // This refers to the member itself, so a later setGroupIdentifier changes what a kept reference
  // shows.
  const FWFControlGroupIdentifierRef& groupIdentifier() const { return groupIdentifier_; }
  void setGroupIdentifier(FWFControlGroupIdentifierRef identifier) { groupIdentifier_ = std::move(identifier); }

  void encodeWithCoder(PFCoder& coder) const override;

 private:
  FWFControlGroupIdentifierRef groupIdentifier_;
};
