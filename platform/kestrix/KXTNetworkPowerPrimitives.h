#pragma once
// How the task framework keeps the network up while its connections need it.

#include <string>

#include "platform/foundation/PFCancelable.h"

class KXTNetworkPowerPrimitives {
 public:
  virtual ~KXTNetworkPowerPrimitives() = default;
  // Whether connections must hold a power assertion to keep the network up.
  virtual bool requiresNetworkPowerAssertion() const = 0;
  // Holds an assertion until the handle is cancelled or released.
  virtual PFCancelableRef takeNetworkPowerAssertionWithReason(const std::string& reason) = 0;
};
