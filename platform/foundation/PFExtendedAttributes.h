#pragma once
// Extended attributes in the "user." namespace. Names are given and listed
// without the prefix ("com.vorel.note" is stored as "user.com.vorel.note").
// Symbolic links are followed.
//
// Where the file system refuses user attributes (ENOTSUP), the attributes
// live in a hidden sidecar file "._<name>" beside the item, a binary
// property list mapping names to data. The sidecar does not follow the item
// when it is moved or removed.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"

// The value; nothing with ENODATA when the item has no such attribute.
std::optional<PFData> PFGetExtendedAttribute(std::string_view path, std::string_view name, PFErrorRef* error = nullptr);
// Creates or replaces the value.
[[nodiscard]] bool PFSetExtendedAttribute(std::string_view path, std::string_view name, const PFData& value,
                            PFErrorRef* error = nullptr);
// ENODATA when there is no such attribute.
[[nodiscard]] bool PFRemoveExtendedAttribute(std::string_view path, std::string_view name, PFErrorRef* error = nullptr);
// The names, sorted.
std::optional<std::vector<std::string>> PFListExtendedAttributes(std::string_view path, PFErrorRef* error = nullptr);

// The sidecar file used for `path` where attributes are refused.
std::string PFExtendedAttributesSidecarPath(std::string_view path);
// Makes every call use the sidecar, as on a file system without user
// attributes. For tests.
void PFSetExtendedAttributesForceSidecar(bool force);
