#pragma once
// The parts of a person's name, with an optional phonetic representation
// (the same parts as they are pronounced, such as kana for a Japanese name).
// A value type: copies are deep.

#include <memory>
#include <optional>
#include <string>

struct PFPersonNameComponents {
  std::optional<std::string> namePrefix;  // "Dr."
  std::optional<std::string> givenName;
  std::optional<std::string> middleName;
  std::optional<std::string> familyName;
  std::optional<std::string> nameSuffix;  // "Jr."
  std::optional<std::string> nickname;

  PFPersonNameComponents() = default;
  PFPersonNameComponents(const PFPersonNameComponents& other);
  PFPersonNameComponents& operator=(const PFPersonNameComponents& other);
  PFPersonNameComponents(PFPersonNameComponents&&) noexcept = default;
  PFPersonNameComponents& operator=(PFPersonNameComponents&&) noexcept = default;

  const PFPersonNameComponents* phoneticRepresentation() const { return phonetic_.get(); }
  // Made empty on first use.
  PFPersonNameComponents& mutablePhoneticRepresentation();
  void setPhoneticRepresentation(std::optional<PFPersonNameComponents> phonetic);

  bool operator==(const PFPersonNameComponents& other) const;

 private:
  std::unique_ptr<PFPersonNameComponents> phonetic_;
};
