#pragma once
// The file-system primitives over the platform's file layer.

#include "MentorixKit/core/MXKFileSystemPrimitives.h"
#include "platform/foundation/PFObject.h"

class MXKConcreteFileSystemPrimitives : public PFObject, public MXKFileSystemPrimitives {
 public:
  MXKConcreteFileSystemPrimitives() = default;
};
