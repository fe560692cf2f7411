#pragma once
// Network power for the task framework's connections. A desktop computer on
// mains power keeps its network up while the system is awake, so no power
// assertion is ever needed and none is taken.

#include <string>

#include "platform/lessonarykit/LSKCancelable.h"

class LSKKestrixNetworkPowerPrimitives {
 public:
  virtual ~LSKKestrixNetworkPowerPrimitives() = default;
  // Whether connections must hold a power assertion to keep the network up.
  virtual bool requiresNetworkPowerAssertion() const { return false; }
  // A handle standing for a held assertion; here it holds nothing.
  virtual LSKCancelableRef takeNetworkPowerAssertionWithReason(const std::string& reason);
};
