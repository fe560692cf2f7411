/*
 * Declares the value types for a person and the person's name, both filled once through their
 * constructors and read through getters afterwards. The person keeps all its data in one Fields
 * bundle, and the getters of the user interface as well as the roster's own read from that bundle.
 * Formatted names are worked out on each call from the stored parts, not cached.
 */
#pragma once
// A person as the school's roster file lists them, with the name parts that
// file gives. Immutable; equal when every field is equal.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/vsm/LSKVSMNameComponents.h"
#include "platform/lessonarykit/vsm/LSKVSMUser.h"

class LSKVSMRosterNameComponents : public PFObject, public LSKVSMNameComponents {
 public:
  LSKVSMRosterNameComponents(std::string givenName, std::string familyName,
                             std::optional<std::string> phoneticGivenName = std::nullopt,
                             std::optional<std::string> phoneticFamilyName = std::nullopt);

  std::string givenName() const override { return givenName_; }
  std::string familyName() const override { return familyName_; }
  // In the locale's name order.
  std::string fullName() const override;
  std::optional<std::string> phoneticGivenName() const override { return phoneticGivenName_; }
  std::optional<std::string> phoneticFamilyName() const override { return phoneticFamilyName_; }
  std::optional<std::string> phoneticFullName() const override;
  std::string monogram() const override;

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  std::string givenName_;
  std::string familyName_;
  // Missing and empty differ here: phoneticFullName tests only whether a part is present, so an
  // empty string counts as given.
  std::optional<std::string> phoneticGivenName_;
  std::optional<std::string> phoneticFamilyName_;
};

class LSKVSMRosterUser : public PFObject, public LSKVSMUser {
 public:
  enum class Role { Student, Teacher };

  // Filled in by whoever creates a user, then handed to the constructor; members left alone keep
  // their empty defaults.
  struct Fields {
    std::string identifier;
    // May be left null; the constructor then puts an empty name object in its place.
    std::shared_ptr<const LSKVSMRosterNameComponents> nameComponents;
    std::optional<std::string> vorelID;
    // As a set, it lets one person be both student and teacher, and a role named twice counts
    // once.
    std::set<Role> roles;
    std::vector<std::string> emailAddresses;
    std::vector<std::string> locationIdentifiers;  // the sites the person belongs to
    std::vector<PFData> certificates;              // DER
  };

  // Takes the bundle by value, so later changes to the caller's own Fields do not reach the user.
  explicit LSKVSMRosterUser(Fields fields);

  std::string identifier() const override { return f_.identifier; }
  std::shared_ptr<const LSKVSMNameComponents> nameComponents() const override { return f_.nameComponents; }
  std::optional<std::string> vorelID() const override { return f_.vorelID; }
  std::vector<PFData> certificates() const override { return f_.certificates; }

  // This getter and the others below that return references point into the user; copy the result
  // if it must outlive the object.
  const std::set<Role>& roles() const { return f_.roles; }
  bool hasRole(Role role) const { return f_.roles.count(role) != 0; }
  const std::vector<std::string>& emailAddresses() const { return f_.emailAddresses; }
  const std::vector<std::string>& locationIdentifiers() const { return f_.locationIdentifiers; }
  const Fields& fields() const { return f_; }

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  // Identifier and names; certificates and addresses are left out.
  std::string description() const override;

 private:
  Fields f_;
};

using LSKVSMRosterUserRef = std::shared_ptr<LSKVSMRosterUser>;
