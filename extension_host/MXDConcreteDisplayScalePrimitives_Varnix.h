#pragma once
// The main display's scale on a Linux desktop. There is no display server
// query here: the desktop tells its programs the integer scale through the
// toolkit variables (GDK_SCALE, then QT_SCALE_FACTOR), and a desktop that
// sets neither runs at scale 1.

#include "MentorixKit/core/primitives/MXKDisplayScalePrimitives.h"
#include "platform/foundation/PFObject.h"

class MXDConcreteDisplayScalePrimitives_Varnix : public PFObject, public MXKDisplayScalePrimitives {
 public:
  // The scale truncated toward zero (1.5 gives 1); 1 when the environment
  // names no usable scale (unset, not a number, below 1).
  long mainDisplayScale() override;
};
