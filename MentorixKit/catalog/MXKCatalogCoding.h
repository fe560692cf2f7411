#pragma once
// Small coding helpers shared by the catalog's values: absent stays absent
// (nothing is written for an empty optional), flags and integers travel as
// number objects, and maps keyed by course identifiers travel as one array
// alternating key and value (archive dictionaries take string keys only).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFValue.h"

namespace mxk_catalog_coding {

void encodeOptionalString(PFCoder& coder, const std::optional<std::string>& value, std::string_view key);
void encodeOptionalData(PFCoder& coder, const std::optional<PFData>& value, std::string_view key);
void encodeOptionalStrings(PFCoder& coder, const std::optional<std::vector<std::string>>& value, std::string_view key);
void encodeNumber(PFCoder& coder, const PFValue& number, std::string_view key);

// A number object's flag or integer; nothing when absent.
std::optional<bool> decodeFlag(PFCoder& coder, std::string_view key);
std::optional<std::int64_t> decodeInteger(PFCoder& coder, std::string_view key);
std::optional<std::vector<std::string>> decodeStrings(PFCoder& coder, std::string_view key);

// The archived form of a map keyed by course identifiers.
PFValue identifierKeyedArray(const std::vector<std::pair<FWFControlGroupIdentifierRef, PFValue>>& entries);
// Reads the alternating array back; a key that is not an identifier, or an
// odd count, records an error on the coder and ends the read.
bool forEachIdentifierKeyedEntry(PFCoder& coder, const PFValue& array, std::string_view key,
                                 const std::function<void(const FWFControlGroupIdentifierRef&, const PFValue&)>& body);

}  // namespace mxk_catalog_coding
