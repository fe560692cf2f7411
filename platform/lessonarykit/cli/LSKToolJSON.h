#pragma once
// JSON text of a value as the tool prints it: the value must already be
// JSON-compatible; nothing (and the error) otherwise. Slashes are written
// unescaped.

#include <optional>
#include <string>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFJSON.h"
#include "platform/foundation/PFValue.h"

std::optional<std::string> lsk_JSONRepresentationWithPrettyPrintingSortKeys(const PFValue& value, PFJSONLayout layout,
                                                                            PFErrorRef* error = nullptr);
