/*
 * Holds a site's name and identifier as plain strings and converts them from a directory location,
 * to a dictionary, and to and from an archive. Equality and hash use both strings.
 */
#include "MentorixKit/catalog/MXKLocation.h"

#include <functional>
#include <typeinfo>

#include "platform/foundation/PFCoder.h"

PF_REGISTER_CLASS(MXKLocation, PFObject);

MXKLocation::MXKLocation(std::string name, std::string identifier)
    : name_(std::move(name)), identifier_(std::move(identifier)) {}

// These keys must stay the same as those in encodeWithCoder, or archived values would be read as
// empty strings.
MXKLocation::MXKLocation(PFCoder& coder)
    : name_(coder.decodeStringForKey("name").value_or("")),
      identifier_(coder.decodeStringForKey("identifier").value_or("")) {}

// Copies the two values out, so the result does not refer to the given location afterwards.
std::shared_ptr<MXKLocation> MXKLocation::locationWithVSMLocation(const LSKVSMLocation& location) {
  return std::make_shared<MXKLocation>(location.name(), location.identifier());
}

PFValue::Dictionary MXKLocation::dictionaryValue() const {
  return {{"identifier", PFValue(identifier_)}, {"name", PFValue(name_)}};
}

bool MXKLocation::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  if (typeid(other) != typeid(*this)) return false;
  const auto& o = static_cast<const MXKLocation&>(other);
  return identifier_ == o.identifier_ && name_ == o.name_;
}

std::size_t MXKLocation::hash() const {
  return std::hash<std::string>()(identifier_) ^ std::hash<std::string>()(name_);
}

void MXKLocation::encodeWithCoder(PFCoder& coder) const {
  coder.encodeValue(PFValue(name_), "name");
  coder.encodeValue(PFValue(identifier_), "identifier");
}
