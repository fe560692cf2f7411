#pragma once
// The platform flags of this build: a Deskon-Kestrix build running on the
// desktop operating system, never in the tablet simulator.

#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "platform/foundation/PFObject.h"

class MXKConcretePlatformPrimitives : public PFObject, public MXKPlatformPrimitives {
 public:
  bool isVarnix() override;
  bool isTabrix() override;
  bool isTabrixSimulator() override { return false; }
  bool isDeskonKestrix() override { return true; }
  // The mobile system, or a tablet app hosted on the desktop; this process is neither.
  bool isTabrixSDKProcess() override;
};
