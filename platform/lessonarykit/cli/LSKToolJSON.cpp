/*
 * Adds the unescaped-slash option to whatever writing options the layout gives, so the output
 * keeps plain slashes under each layout.
 */
#include "platform/lessonarykit/cli/LSKToolJSON.h"

#include "platform/foundation/PFJSON.h"

std::optional<std::string> lsk_JSONRepresentationWithPrettyPrintingSortKeys(const PFValue& value, PFJSONLayout layout,
                                                                            PFErrorRef* error) {
  return PFJSON::serialize(value, layout.writingOptions() | PFJSONWritingWithoutEscapingSlashes, error);
}
