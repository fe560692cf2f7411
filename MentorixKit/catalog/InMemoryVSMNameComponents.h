#pragma once
// The name of a generated directory person: a given and a family name, with
// made-up phonetic forms. Equal (same class only) by given and family name.

#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/vsm/LSKVSMNameComponents.h"

class InMemoryVSMNameComponents : public PFObject, public LSKVSMNameComponents {
 public:
  InMemoryVSMNameComponents(std::string givenName, std::string familyName);

  std::string givenName() const override { return givenName_; }
  std::string familyName() const override { return familyName_; }
  std::string fullName() const override;
  std::optional<std::string> phoneticGivenName() const override;
  std::optional<std::string> phoneticFamilyName() const override;
  std::optional<std::string> phoneticFullName() const override;
  std::string monogram() const override;

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  std::string givenName_;
  std::string familyName_;
};
