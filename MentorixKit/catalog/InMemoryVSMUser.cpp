/*
 * Derives a person's account name from the name components and bases equality, hash and
 * description on identifier, name and account name together. Since vorelID() is computed on each
 * call, it follows the name and needs no storage.
 */
#include "MentorixKit/catalog/InMemoryVSMUser.h"

#include <functional>
#include <typeinfo>

#include "platform/foundation/PFFormat.h"

InMemoryVSMUser::InMemoryVSMUser(std::string identifier,
                                 std::shared_ptr<const InMemoryVSMNameComponents> nameComponents)
    : identifier_(std::move(identifier)), nameComponents_(std::move(nameComponents)) {}

std::optional<std::string> InMemoryVSMUser::vorelID() const {
  return PFFormat("%@.%@@%@", nameComponents_->givenName(), nameComponents_->familyName(), kMailDomain);
}

bool InMemoryVSMUser::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  if (typeid(other) != typeid(*this)) return false;
  const auto& o = static_cast<const InMemoryVSMUser&>(other);
  if (identifier_ != o.identifier_ || vorelID() != o.vorelID()) return false;
  if (!nameComponents_ || !o.nameComponents_) return !nameComponents_ && !o.nameComponents_;
  // Names are compared by content, so two users holding separate but equal name objects can still
  // be equal.
  return nameComponents_->isEqual(*o.nameComponents_);
}

std::size_t InMemoryVSMUser::hash() const {
  // Mixes the same three values isEqual compares; a user who differs in one of them may still
  // collide, which isEqual settles.
  return std::hash<std::string>{}(identifier_) ^ (nameComponents_ ? nameComponents_->hash() : 0) ^
         std::hash<std::string>{}(vorelID().value_or(""));
}

std::string InMemoryVSMUser::description() const {
  return PFFormat("<%@: %@>", className(),
                  PFFormat("%@=%@", "identifier", identifier_) + ", " +
                      PFFormat("%@=%@", "nameComponents", nameComponents_ ? nameComponents_->description() : "(null)") +
                      ", " + PFFormat("%@=%@", "vorelID", vorelID().value_or("(null)")));
}
