#pragma once
// Whether the running system is an internal build for a subsystem.

#include <string_view>

class MXKOSVariantPrimitives {
 public:
  virtual ~MXKOSVariantPrimitives() = default;
  virtual bool isSubsystemInternal(std::string_view subsystem) = 0;
};
