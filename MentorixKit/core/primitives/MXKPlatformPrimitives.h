#pragma once
// Which operating system and kind of process this is.

class MXKPlatformPrimitives {
 public:
  virtual ~MXKPlatformPrimitives() = default;
  virtual bool isVarnix() = 0;
  virtual bool isTabrix() = 0;
  virtual bool isTabrixSimulator() = 0;
  virtual bool isDeskonKestrix() = 0;
  virtual bool isTabrixSDKProcess() = 0;
};
