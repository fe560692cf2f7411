#pragma once
// Where this computer's managed configuration lives: property-list files in
// $LESSONARY_HOME/Library/Configuration/.
//
//   Profile.plist       the school's configuration profile payload (type 1)
//   Sample.plist        the sample configuration payload (type 8)
//   Restrictions.plist  managed feature restrictions: feature name -> boolean

#include <optional>
#include <string>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFValue.h"

inline constexpr const char* LSKProfileConfigurationFileName = "Profile.plist";
inline constexpr const char* LSKSampleConfigurationFileName = "Sample.plist";
inline constexpr const char* LSKRestrictionsFileName = "Restrictions.plist";

// $LESSONARY_HOME/Library/Configuration (computed on each call).
std::string LSKConfigurationDirectory();

// The dictionary at the root of the property-list file at `path`. A missing
// file gives nothing without an error. A file that cannot be read, is not a
// property list or has no dictionary at its root gives nothing and an error
// of PFCocoaErrorDomain (259, "not in the correct format", or the read
// error) with the path.
std::optional<PFValue::Dictionary> LSKReadConfigurationFile(const std::string& path, PFErrorRef* error);
