#pragma once
// Property lists (XML or binary) read into and written from PFValue.
//
// Reading detects the encoding, refuses input beyond the size, nesting and
// object-count limits before the parser sees it, refuses XML that declares
// entities, and turns every malformed document into an error.
//
// Writing maps the PFValue kinds that have no property-list form: a UUID is
// written as its string, a URL as its absolute string and a set as an array
// (so they read back as string, string and array). Null and objects cannot be
// written and give an error; so does a date outside the encodable range
// (1933-2069 around the reference date, a limit of the encoder). Dates are
// written to the whole second, rounded down.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFResult.h"
#include "platform/foundation/PFValue.h"

enum class PFPropertyListFormat { XML, Binary };

// Error codes of PFCocoaErrorDomain used by property-list reading and writing.
inline constexpr long PFPropertyListReadCorruptError = 3840;
inline constexpr long PFPropertyListWriteInvalidError = 3852;

struct PFPropertyListLimits {
  std::size_t maxBytes = 64u << 20;       // size of the encoded document
  std::size_t maxDepth = 512;             // nesting of arrays and dictionaries
  std::size_t maxObjects = 1u << 20;      // values after expanding shared references
  // A binary list's UIDs (the references of a keyed archive) read as
  // {"CF$UID": n}, the form XML gives them, so that an archive can be shown
  // as XML; otherwise a UID is an unsupported kind.
  bool readsUIDsAsDictionaries = false;
};

class PFPropertyList {
 public:
  // Parses XML or binary, whichever the bytes are; stores the encoding found
  // through `format` when given.
  static PFResult<PFValue> propertyListWithData(std::string_view bytes, PFPropertyListFormat* format = nullptr,
                                                const PFPropertyListLimits& limits = {});
  static PFResult<PFValue> propertyListWithData(const PFData& bytes, PFPropertyListFormat* format = nullptr,
                                                const PFPropertyListLimits& limits = {});
  // XML (version 1.0) or binary ("bplist00").
  static PFResult<PFData> dataWithPropertyList(const PFValue& value, PFPropertyListFormat format);
};
