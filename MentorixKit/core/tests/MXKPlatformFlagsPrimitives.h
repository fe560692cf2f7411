#pragma once
// Test-only: platform primitives whose answers a test sets, installed with
// otherwise concrete primitives.

#include <memory>

#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"

class PlatformFlags : public MXKPlatformPrimitives {
 public:
  bool varnix = false, tabrix = false, deskon = false;
  bool isVarnix() override { return varnix; }
  bool isTabrix() override { return tabrix; }
  bool isTabrixSimulator() override { return false; }
  bool isDeskonKestrix() override { return deskon; }
  bool isTabrixSDKProcess() override { return tabrix; }
};

inline std::shared_ptr<PlatformFlags> installFlags() {
  auto flags = std::make_shared<PlatformFlags>();
  MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>(nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                   nullptr, nullptr, nullptr, nullptr, nullptr, flags));
  return flags;
}
