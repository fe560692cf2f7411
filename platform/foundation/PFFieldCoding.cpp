/*
 * Turns number entries into C++ values for the field codings and builds the text of field
 * descriptions; malformed entries are recorded on the coder, not thrown or returned.
 */
#include "platform/foundation/PFFieldCoding.h"

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFFormat.h"

void PFFieldFailMalformed(PFCoder& coder, std::string_view key, std::string_view what) {
  coder.failWithError(PFError::errorWithDomain(
      PFCocoaErrorDomain, PFCoderReadCorruptError,
      {{PFLocalizedDescriptionKey,
        PFFormat("The value for key \u201c%@\u201d holds %@.", std::string(key), std::string(what))}}));
}

namespace pf_fields {

bool readBool(PFCoder& coder, std::string_view key) {
  const PFValue value = coder.decodeNumberForKey(key);
  if (auto b = value.boolValue()) return *b;
  // A number object's boolean value: any number other than zero.
  if (auto r = value.realValue()) return *r != 0.0;
  return false;
}

std::optional<std::int64_t> readInteger(PFCoder& coder, std::string_view key) {
  const PFValue value = coder.decodeNumberForKey(key);
  // Must come before the failure below, so that a missing entry reads as absent and does not fail
  // the decode.
  if (value.isNull()) return std::nullopt;
  if (auto i = value.integerValue()) return *i;
  if (auto b = value.boolValue()) return *b ? 1 : 0;
  // A value such as 2.5 ends here; the empty result looks like a missing entry, and only the
  // coder's error tells them apart.
  PFFieldFailMalformed(coder, key, "a number that is not an integer");
  return std::nullopt;
}

std::optional<double> readReal(PFCoder& coder, std::string_view key) {
  const PFValue value = coder.decodeNumberForKey(key);
  if (value.isNull()) return std::nullopt;
  return value.realValue();
}

void appendDescription(std::string& out, std::string_view key, const PFValue& value, bool secret) {
  // `out` must not be empty; the caller's opening brace keeps the separator off the first field,
  // giving "{a = 1; b = 2".
  if (out.back() != '{') out += "; ";
  out += key;
  out += " = ";
  out += secret ? std::string("<private>") : value.description();
}

}  // namespace pf_fields
