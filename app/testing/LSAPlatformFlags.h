#pragma once
// Test-only: platform flags a test sets, for the model primitives of the
// stand-in app (LSAStandInApp::setModelPlatform) or of a test's own set-up.
// The desktop build unless `deskon` is cleared; read at each question.

#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"

class LSAPlatformFlags : public MXKPlatformPrimitives {
 public:
  bool deskon = true;
  bool isVarnix() override { return deskon; }
  bool isTabrix() override { return !deskon; }
  bool isTabrixSimulator() override { return false; }
  bool isDeskonKestrix() override { return deskon; }
  bool isTabrixSDKProcess() override { return false; }
};
