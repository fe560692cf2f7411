#pragma once
// Where the teacher's chosen order of classes is kept.

#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"

class MXKIdentifierOrderPersister {
 public:
  virtual ~MXKIdentifierOrderPersister() = default;
  virtual std::vector<FWFControlGroupIdentifierRef> orderedIdentifiers() const = 0;
  virtual void setOrderedIdentifiers(const std::vector<FWFControlGroupIdentifierRef>& identifiers) = 0;
};
