#pragma once
// What the class session needs of an app's activity assertion: who holds it,
// which one it is, and how long the daemon stays alive after its release.

#include <cstdint>

#include "platform/foundation/PFUUID.h"

class MXKApplicationActivityAssertion {
 public:
  virtual ~MXKApplicationActivityAssertion() = default;
  virtual std::int32_t applicationPID() const = 0;
  virtual PFUUID assertionIdentifier() const = 0;
  virtual double keepAliveTimeOut() const = 0;
};
