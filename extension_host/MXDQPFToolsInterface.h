#pragma once
// The managed-client configuration tools: the service that grants an
// application access to a keychain item. A desktop may offer them, or offer
// a version without the access-list call; this Linux build has none.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/PFData.h"

class MXDQPFToolsInterface {
 public:
  virtual ~MXDQPFToolsInterface() = default;
  // Whether this version of the tools has addAppPathToACLForPersistRef.
  virtual bool respondsToAddAppPathToACLForPersistRef() const = 0;
  // A status: 0 for success.
  virtual std::int32_t addAppPathToACLForPersistRef(const std::string& path, const PFData& persistentReference) = 0;
};

// The platform's tools, or nothing where there are none (always here).
std::shared_ptr<MXDQPFToolsInterface> MXDLoadQPFToolsInterface();
