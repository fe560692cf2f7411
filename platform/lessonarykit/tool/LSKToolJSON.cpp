/*
 * Serializes a value through PFJSON, always leaving slashes unescaped; the two flags each add one
 * option bit, and the serializer's result is returned as it is.
 */
#include "platform/lessonarykit/tool/LSKToolJSON.h"

#include "platform/foundation/PFJSON.h"

std::optional<std::string> lsk_JSONRepresentationWithPrettyPrintingSortKeys(const PFValue& value, bool prettyPrinting,
                                                                            bool sortKeys, PFErrorRef* error) {
  unsigned options = PFJSONWritingWithoutEscapingSlashes;
  if (prettyPrinting) options |= PFJSONWritingPrettyPrinted;
  if (sortKeys) options |= PFJSONWritingSortedKeys;
  return PFJSON::serialize(value, options, error);
}
