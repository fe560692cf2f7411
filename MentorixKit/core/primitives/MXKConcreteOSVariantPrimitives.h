#pragma once
// The internal-build test. This system has no OS-variant service: the
// setting LESSONARY_INTERNAL_SUBSYSTEMS in the environment lists the
// subsystems (comma-separated) for which this is an internal build, "*"
// standing for all of them. Unset or empty means an external build.

#include "MentorixKit/core/primitives/MXKOSVariantPrimitives.h"
#include "platform/foundation/PFObject.h"

class MXKConcreteOSVariantPrimitives : public PFObject, public MXKOSVariantPrimitives {
 public:
  bool isSubsystemInternal(std::string_view subsystem) override;
};
