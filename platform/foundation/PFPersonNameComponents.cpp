/*
 * Copying, comparison and phonetic access for a struct that owns another of its own kind through
 * phonetic_. Copying and comparing therefore recurse into that nested value.
 */
#include "platform/foundation/PFPersonNameComponents.h"

PFPersonNameComponents::PFPersonNameComponents(const PFPersonNameComponents& other)
    : namePrefix(other.namePrefix),
      givenName(other.givenName),
      middleName(other.middleName),
      familyName(other.familyName),
      nameSuffix(other.nameSuffix),
      nickname(other.nickname),
      phonetic_(other.phonetic_ ? std::make_unique<PFPersonNameComponents>(*other.phonetic_) : nullptr) {}

PFPersonNameComponents& PFPersonNameComponents::operator=(const PFPersonNameComponents& other) {
  // The copy is complete before the move assignment releases the old phonetic_, so assigning a
  // name from its own phonetic representation works.
  if (this != &other) *this = PFPersonNameComponents(other);
  return *this;
}

PFPersonNameComponents& PFPersonNameComponents::mutablePhoneticRepresentation() {
  if (!phonetic_) phonetic_ = std::make_unique<PFPersonNameComponents>();
  return *phonetic_;
}

void PFPersonNameComponents::setPhoneticRepresentation(std::optional<PFPersonNameComponents> phonetic) {
  phonetic_ = phonetic ? std::make_unique<PFPersonNameComponents>(std::move(*phonetic)) : nullptr;
}

bool PFPersonNameComponents::operator==(const PFPersonNameComponents& o) const {
  // Absent and empty differ: merely calling mutablePhoneticRepresentation() on one of two equal
  // names makes them unequal.
  bool phoneticEqual = (!phonetic_ && !o.phonetic_) || (phonetic_ && o.phonetic_ && *phonetic_ == *o.phonetic_);
  return namePrefix == o.namePrefix && givenName == o.givenName && middleName == o.middleName &&
         familyName == o.familyName && nameSuffix == o.nameSuffix && nickname == o.nickname && phoneticEqual;
}
