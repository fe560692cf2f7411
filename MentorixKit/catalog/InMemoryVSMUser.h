#pragma once
// A generated directory person: an identifier and a name; the account name is
// made from the name. Equal (same class only) by identifier, account name and
// name.

#include <memory>
#include <string>

#include "MentorixKit/catalog/InMemoryVSMNameComponents.h"
#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/vsm/LSKVSMUser.h"

class InMemoryVSMUser : public PFObject, public LSKVSMUser {
 public:
  static constexpr const char* kMailDomain = "example.edu";

  InMemoryVSMUser(std::string identifier, std::shared_ptr<const InMemoryVSMNameComponents> nameComponents);

  std::string identifier() const override { return identifier_; }
  std::shared_ptr<const LSKVSMNameComponents> nameComponents() const override { return nameComponents_; }
  // "given.family@example.edu"
  std::optional<std::string> vorelID() const override;

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  std::string identifier_;
  std::shared_ptr<const InMemoryVSMNameComponents> nameComponents_;
};
