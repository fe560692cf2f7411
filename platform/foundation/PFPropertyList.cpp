/*
 * Turns property-list bytes into a PFValue and back, choosing the path by encoding. Reading checks
 * the size first, then sends binary input to readBinary, and XML through checkXML, libplist's
 * parser and valueFromNode in that order. Writing builds a libplist tree with nodeFromValue,
 * encodes it and copies the result into PFData. The helpers report failure as a non-null
 * PFErrorRef, which is returned at once as the result.
 */
#include "platform/foundation/PFPropertyList.h"

#include <plist/plist.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "platform/foundation/PFPropertyListParts.h"

namespace pf_plist {
PFErrorRef readError(const std::string& reason) {
  return PFError::errorWithDomain(PFCocoaErrorDomain, PFPropertyListReadCorruptError,
                                  {{PFLocalizedDescriptionKey, "The data couldn’t be read because it isn’t in the correct format."},
                                   {PFLocalizedFailureReasonErrorKey, reason}});
}

PFErrorRef writeError(const std::string& reason) {
  return PFError::errorWithDomain(PFCocoaErrorDomain, PFPropertyListWriteInvalidError,
                                  {{PFLocalizedDescriptionKey, "The data couldn’t be written because it isn’t a property list."},
                                   {PFLocalizedFailureReasonErrorKey, reason}});
}
}  // namespace pf_plist

namespace {
using pf_plist::NodePtr;

constexpr std::string_view kBinaryMagic = "bplist00";
}  // namespace

PFResult<PFValue> PFPropertyList::propertyListWithData(std::string_view bytes, PFPropertyListFormat* format,
                                                       const PFPropertyListLimits& limits) {
  using namespace pf_plist;
  if (bytes.empty()) return readError("The property list is empty.");
  // The second bound exists because plist_from_xml takes a 32-bit length: without it, raised
  // limits would let the cast below shorten 4 GiB + 10 bytes to 10.
  if (bytes.size() > limits.maxBytes || bytes.size() > std::numeric_limits<std::uint32_t>::max())
    return readError("The property list is too large.");
  PFValue value;
  // substr clamps to the input's length, so input shorter than eight bytes just compares unequal
  // and is tried as XML.
  if (bytes.substr(0, kBinaryMagic.size()) == kBinaryMagic) {
    if (auto e = readBinary(bytes, limits, value)) return e;
    if (format) *format = PFPropertyListFormat::Binary;
    return value;
  }
  if (auto e = checkXML(bytes, limits)) return e;
  plist_t raw = nullptr;
  plist_from_xml(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &raw);
  // Takes ownership before the null test, so each return below frees the tree.
  NodePtr root(raw);
  if (!root) return readError("The XML property list is malformed.");
  if (auto e = valueFromNode(root.get(), limits, value)) return e;
  // Stored only after the conversion succeeded; on an error the caller's variable keeps its old
  // value.
  if (format) *format = PFPropertyListFormat::XML;
  return value;
}

PFResult<PFValue> PFPropertyList::propertyListWithData(const PFData& bytes, PFPropertyListFormat* format,
                                                       const PFPropertyListLimits& limits) {
  return propertyListWithData(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), format,
                              limits);
}

PFResult<PFData> PFPropertyList::dataWithPropertyList(const PFValue& value, PFPropertyListFormat format) {
  void* raw = nullptr;
  if (auto e = pf_plist::nodeFromValue(value, PFPropertyListLimits{}.maxDepth, &raw)) return e;
  NodePtr root(raw);
  char* out = nullptr;
  std::uint32_t length = 0;
  if (format == PFPropertyListFormat::XML) plist_to_xml(root.get(), &out, &length);
  else plist_to_bin(root.get(), &out, &length);
  // The encoder's outcome is judged by the buffer, which stays null unless one was made.
  if (!out) return pf_plist::writeError("The property list could not be encoded.");
  // Copies the text before the encoder's buffer is released by the free function that matches its
  // format.
  PFData data(out, out + length);
  if (format == PFPropertyListFormat::XML) plist_to_xml_free(out);
  else plist_to_bin_free(out);
  return data;
}
