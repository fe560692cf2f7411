#pragma once
// The order of classes in the user-defaults store, as the identifiers'
// strings. Nothing stored (or a stored list that is not all strings) reads
// as an empty order; storing an empty order removes the value.

#include "MentorixKit/client/MXKIdentifierOrderPersister.h"

class MXKUserDefaultBackedOrderPersister : public MXKIdentifierOrderPersister {
 public:
  std::vector<FWFControlGroupIdentifierRef> orderedIdentifiers() const override;
  void setOrderedIdentifiers(const std::vector<FWFControlGroupIdentifierRef>& identifiers) override;
};
