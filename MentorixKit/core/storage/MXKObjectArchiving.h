#pragma once
// The archived form that every object store keeps its values in.

#include <optional>

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFValue.h"

[[nodiscard]] std::optional<PFData> MXKArchivedDataForStoredValue(const PFValue& value, PFErrorRef* error);
// Null with no error when there is no data.
PFValue MXKStoredValueFromArchivedData(const std::optional<PFData>& data, const PFAllowedClasses& classes,
                                       PFErrorRef* error);
