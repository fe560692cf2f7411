/*
 * Derives the forms of a person's name on demand from two stored strings, so no derived form can
 * go stale. The phonetic full name wraps fullName(), while equality, hash and description work on
 * the stored parts directly.
 */
#include "MentorixKit/catalog/InMemoryVSMNameComponents.h"

#include <functional>
#include <typeinfo>

#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFStringServices.h"

InMemoryVSMNameComponents::InMemoryVSMNameComponents(std::string givenName, std::string familyName)
    : givenName_(std::move(givenName)), familyName_(std::move(familyName)) {}

std::string InMemoryVSMNameComponents::fullName() const { return PFFormat("%@ %@", givenName_, familyName_); }

std::optional<std::string> InMemoryVSMNameComponents::phoneticGivenName() const {
  return PFFormat("<phonetic: %@>", givenName_);
}

std::optional<std::string> InMemoryVSMNameComponents::phoneticFamilyName() const {
  return PFFormat("<phonetic: %@>", familyName_);
}

std::optional<std::string> InMemoryVSMNameComponents::phoneticFullName() const {
  return PFFormat("<phonetic: %@>", fullName());
}

// "Greta" and "Dunmore" give "GD".
std::string InMemoryVSMNameComponents::monogram() const {
  // First user-perceived characters, so a name starting with an accented
  // letter keeps its accent.
  return PFPrefixGraphemes(givenName_, 1) + PFPrefixGraphemes(familyName_, 1);
}

bool InMemoryVSMNameComponents::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // The exact type test makes the static_cast below valid and keeps an instance of a derived class
  // from equalling a plain one.
  if (typeid(other) != typeid(*this)) return false;
  const auto& o = static_cast<const InMemoryVSMNameComponents&>(other);
  return givenName_ == o.givenName_ && familyName_ == o.familyName_;
}

std::size_t InMemoryVSMNameComponents::hash() const {
  // Built from the two fields isEqual compares, so equal names hash alike. XOR ignores order:
  // "Kaia Ellery" and "Ellery Kaia" share a hash, and isEqual tells them apart.
  return std::hash<std::string>{}(givenName_) ^ std::hash<std::string>{}(familyName_);
}

std::string InMemoryVSMNameComponents::description() const {
  return PFFormat("<%@: %@>", className(),
                  PFFormat("%@=%@", "givenName", givenName_) + ", " + PFFormat("%@=%@", "familyName", familyName_));
}
