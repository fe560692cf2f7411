/*
 * Translates between course identifiers and the strings kept by the MXKPreferences service. The
 * object holds no state of its own: each call looks up the service, so a read reflects what is
 * stored at that moment.
 */
#include "MentorixKit/client/MXKUserDefaultBackedOrderPersister.h"

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKWhiteboard.h"
#include "MentorixKit/protocol/MXKPreferences.h"

std::vector<FWFControlGroupIdentifierRef> MXKUserDefaultBackedOrderPersister::orderedIdentifiers() const {
  std::vector<FWFControlGroupIdentifierRef> identifiers;
  auto stored = MXK::WB()->service<MXKPreferences>()->orderedCourseIdentifiers();
  if (!stored) return identifiers;
  // A string that yields no identifier is skipped, and the others keep their order.
  for (const auto& string : *stored)
    if (auto identifier = FWFControlGroupIdentifier::initWithString(string)) identifiers.push_back(identifier);
  return identifiers;
}

void MXKUserDefaultBackedOrderPersister::setOrderedIdentifiers(const std::vector<FWFControlGroupIdentifierRef>& identifiers) {
  std::vector<std::string> strings;
  for (const auto& identifier : identifiers)
    if (identifier) strings.push_back(identifier->stringValue());
  // No order is no value: an empty list would read back as a chosen order.
  auto preferences = MXK::WB()->service<MXKPreferences>();
  // Null identifiers were dropped above, so a list of nothing but nulls also removes the stored
  // order.
  if (strings.empty()) return preferences->removeOrderedCourseIdentifiers();
  preferences->setOrderedCourseIdentifiers(strings);
}
