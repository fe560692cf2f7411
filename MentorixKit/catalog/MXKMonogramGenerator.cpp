/*
 * Leaves the choice and order of the initials to the platform's abbreviated name style instead of
 * cutting letters from the names.
 */
#include "MentorixKit/catalog/MXKMonogramGenerator.h"

#include "platform/foundation/PFPersonNameFormatter.h"

std::optional<std::string> MXKMonogramGenerator::monogramForGivenNameFamilyName(
    const std::optional<std::string>& givenName, const std::optional<std::string>& familyName) {
  PFPersonNameComponents components;
  components.givenName = givenName;
  components.familyName = familyName;
  PFPersonNameFormatter formatter;
  formatter.setStyle(PFPersonNameFormatterStyle::Abbreviated);
  std::string monogram = formatter.stringFromPersonNameComponents(components);
  // The formatter reports no usable letters as an empty string; callers get no value instead, so
  // they need only one test.
  if (monogram.empty()) return std::nullopt;
  return monogram;
}
