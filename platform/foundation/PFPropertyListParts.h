#pragma once
// The pieces PFPropertyList is made of, for its own files only: the errors
// it reports, its binary reader, the check of XML text before libplist
// parses it, and the conversion between libplist trees and PFValue.

#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFPropertyList.h"
#include "platform/foundation/PFValue.h"

namespace pf_plist {
// Owns a libplist node (plist_t) and frees it with its children.
struct NodeDeleter {
  void operator()(void* node) const;
};
using NodePtr = std::unique_ptr<void, NodeDeleter>;

PFErrorRef readError(const std::string& reason);
PFErrorRef writeError(const std::string& reason);

// A binary property list ("bplist00") into a value, within the limits.
PFErrorRef readBinary(std::string_view bytes, const PFPropertyListLimits& limits, PFValue& out);

// Refuses XML text that declares entities, holds a NUL or nests arrays and
// dictionaries deeper than the limit: libplist's parser recurses.
PFErrorRef checkXML(std::string_view text, const PFPropertyListLimits& limits);

// A libplist node (plist_t) into a value, within the limits.
PFErrorRef valueFromNode(void* node, const PFPropertyListLimits& limits, PFValue& out);
// A value into a new libplist node (owned by the caller), or an error.
PFErrorRef nodeFromValue(const PFValue& value, std::size_t maxDepth, void** out);
}  // namespace pf_plist
