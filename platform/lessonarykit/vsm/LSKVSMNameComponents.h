#pragma once
// The parts of a directory person's name, as the school directory keeps them.

#include <optional>
#include <string>

class LSKVSMNameComponents {
 public:
  virtual ~LSKVSMNameComponents() = default;

  virtual std::string givenName() const = 0;
  virtual std::string familyName() const = 0;
  // The name as it is shown in full ("Ada Lovelace").
  virtual std::string fullName() const = 0;
  // Phonetic spellings; nothing when the directory has none.
  virtual std::optional<std::string> phoneticGivenName() const = 0;
  virtual std::optional<std::string> phoneticFamilyName() const = 0;
  virtual std::optional<std::string> phoneticFullName() const = 0;
  // The initials shown in place of a picture ("AL").
  virtual std::string monogram() const = 0;
};
