/*
 * Builds, formats and compares the names and people of the roster. One helper turns stored name
 * parts into formatter components; full name, phonetic name and monogram differ only in the parts
 * and style they pass on. A person's comparison hands the names over to the name object, which the
 * constructor makes sure is there.
 */
#include "platform/lessonarykit/vsm/LSKVSMRosterUser.h"

#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFPersonNameFormatter.h"

namespace {

PFPersonNameComponents personName(const std::string& given, const std::string& family,
                                  const std::optional<std::string>& phoneticGiven,
                                  const std::optional<std::string>& phoneticFamily) {
  PFPersonNameComponents components;
  // An empty part stays unset instead of becoming "": given "Ada" with family "" sets the given
  // name only.
  if (!given.empty()) components.givenName = given;
  if (!family.empty()) components.familyName = family;
  // The phonetic representation is made only when at least one part exists; the other may still be
  // missing and stays unset.
  if (phoneticGiven || phoneticFamily) {
    auto& phonetic = components.mutablePhoneticRepresentation();
    phonetic.givenName = phoneticGiven;
    phonetic.familyName = phoneticFamily;
  }
  return components;
}

template <class T>
std::size_t hashOf(const T& value) {
  return std::hash<T>()(value);
}

}  // namespace

LSKVSMRosterNameComponents::LSKVSMRosterNameComponents(std::string givenName, std::string familyName,
                                                       std::optional<std::string> phoneticGivenName,
                                                       std::optional<std::string> phoneticFamilyName)
    : givenName_(std::move(givenName)),
      familyName_(std::move(familyName)),
      phoneticGivenName_(std::move(phoneticGivenName)),
      phoneticFamilyName_(std::move(phoneticFamilyName)) {}

std::string LSKVSMRosterNameComponents::fullName() const {
  return PFPersonNameFormatter::localizedStringFromPersonNameComponents(
      personName(givenName_, familyName_, phoneticGivenName_, phoneticFamilyName_), PFPersonNameFormatterStyle::Medium);
}

std::optional<std::string> LSKVSMRosterNameComponents::phoneticFullName() const {
  // One phonetic part is enough to format; with neither, the answer is nothing rather than an
  // empty string.
  if (!phoneticGivenName_ && !phoneticFamilyName_) return std::nullopt;
  return PFPersonNameFormatter::localizedStringFromPersonNameComponents(
      personName(givenName_, familyName_, phoneticGivenName_, phoneticFamilyName_), PFPersonNameFormatterStyle::Medium,
      /*phonetic=*/true);
}

std::string LSKVSMRosterNameComponents::monogram() const {
  // The phonetic parts are withheld, so the initials come from the written names alone.
  return PFPersonNameFormatter::localizedStringFromPersonNameComponents(
      personName(givenName_, familyName_, std::nullopt, std::nullopt), PFPersonNameFormatterStyle::Abbreviated);
}

bool LSKVSMRosterNameComponents::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  auto* o = dynamic_cast<const LSKVSMRosterNameComponents*>(&other);
  return o && givenName_ == o->givenName_ && familyName_ == o->familyName_ &&
         phoneticGivenName_ == o->phoneticGivenName_ && phoneticFamilyName_ == o->phoneticFamilyName_;
}

// The shift makes the order of the parts count: a plain XOR would give "James Ada" and "Ada James"
// the same hash, and 0 whenever both parts are equal. Names that differ only in phonetic parts
// collide, and isEqual tells them apart.
std::size_t LSKVSMRosterNameComponents::hash() const { return hashOf(givenName_) ^ (hashOf(familyName_) << 1); }

std::string LSKVSMRosterNameComponents::description() const {
  return PFFormat("<%@: givenName=%@, familyName=%@>", className(), givenName_, familyName_);
}

LSKVSMRosterUser::LSKVSMRosterUser(Fields fields) : f_(std::move(fields)) {
  // A person given without names gets an empty name object, because isEqual and description use
  // the pointer without checking it.
  if (!f_.nameComponents) f_.nameComponents = std::make_shared<LSKVSMRosterNameComponents>("", "");
}

bool LSKVSMRosterUser::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  auto* o = dynamic_cast<const LSKVSMRosterUser*>(&other);
  // Emails, sites and certificates compare in order, so the same entries rearranged make a
  // different person; roles are a set and have no order.
  return o && f_.identifier == o->f_.identifier && f_.vorelID == o->f_.vorelID &&
         f_.nameComponents->isEqual(*o->f_.nameComponents) && f_.roles == o->f_.roles &&
         f_.emailAddresses == o->f_.emailAddresses && f_.locationIdentifiers == o->f_.locationIdentifiers &&
         f_.certificates == o->f_.certificates;
}

std::size_t LSKVSMRosterUser::hash() const { return hashOf(f_.identifier); }

std::string LSKVSMRosterUser::description() const {
  return PFFormat("<%@: identifier=%@, nameComponents=%@, vorelID=%@>", className(), f_.identifier,
                  f_.nameComponents.get(), f_.vorelID ? *f_.vorelID : std::string("(none)"));
}
