#pragma once
// Network power for the task framework's connections. A desktop computer on
// mains power keeps its network up while the system is awake, so no power
// assertion is ever needed and none is taken.

#include <string>

#include "platform/kestrix/KXTNetworkPowerPrimitives.h"
#include "platform/lessonarykit/LSKCancelable.h"

class LSKKestrixNetworkPowerPrimitives : public KXTNetworkPowerPrimitives {
 public:
  bool requiresNetworkPowerAssertion() const override { return false; }
  // A handle standing for a held assertion; here it holds nothing.
  LSKCancelableRef takeNetworkPowerAssertionWithReason(const std::string& reason) override;
};
