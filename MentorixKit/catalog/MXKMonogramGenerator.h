#pragma once
// The initials of a person's name in the locale's order.

#include <optional>
#include <string>

class MXKMonogramGenerator {
 public:
  MXKMonogramGenerator() = delete;
  // Nothing when neither name gives a letter.
  static std::optional<std::string> monogramForGivenNameFamilyName(const std::optional<std::string>& givenName,
                                                                   const std::optional<std::string>& familyName);
};
