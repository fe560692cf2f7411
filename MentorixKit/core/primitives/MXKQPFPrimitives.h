#pragma once
// The managed-client service that grants an application access to a keychain item.

#include <string>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"

class MXKQPFPrimitives {
 public:
  virtual ~MXKQPFPrimitives() = default;
  [[nodiscard]] virtual bool addApplicationPathToACLForPersistentID(const std::string& path, const PFData& persistentID,
                                                                    PFErrorRef* error) = 0;
};
