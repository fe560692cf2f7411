/*
 * Compares, hashes and describes an organization by name and UUID; isEqual and hash read the same
 * two values, so equal objects hash alike.
 */
#include "MentorixKit/catalog/InMemoryVSMOrganization.h"

#include <functional>
#include <typeinfo>

#include "platform/foundation/PFFormat.h"

bool InMemoryVSMOrganization::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // Both sides are tested, so a subclass instance that reaches this line is unequal to everything.
  if (typeid(other) != typeid(InMemoryVSMOrganization) || typeid(*this) != typeid(InMemoryVSMOrganization))
    return false;
  const auto& o = static_cast<const InMemoryVSMOrganization&>(other);
  return name() == o.name() && UUID_ == o.UUID_;
}

std::size_t InMemoryVSMOrganization::hash() const { return std::hash<std::string>{}(name()) ^ UUID_.hash(); }

std::string InMemoryVSMOrganization::description() const {
  return PFFormat("<%@: %@>", className(),
                  PFFormat("%@=%@", "name", name()) + ", " + PFFormat("%@=%@", "UUID", UUID_.UUIDString()));
}
