#pragma once
// The window server's side of one toolkit window: where it is, whether it
// shows, and the pixels it shows (PFImage's layout: B, G, R, A bytes).

#include "platform/foundation/PFGeometry.h"
#include "platform/foundation/PFImage.h"

class DFWindowSurface {
 public:
  virtual ~DFWindowSurface() = default;
  virtual void setFrame(PFRect frame) = 0;
  virtual void orderFront() = 0;
  virtual void orderOut() = 0;
  virtual void present(const PFImage& image) = 0;
  // Puts this window directly above every surface made earlier; the
  // toolkit calls it for its windows from the lowest level up.
  virtual void raise() = 0;
};
