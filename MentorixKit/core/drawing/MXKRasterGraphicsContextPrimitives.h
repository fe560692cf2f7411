#pragma once
// Offscreen drawing with the raster contexts: each thread has its own stack
// of current contexts, so drawing operations on worker threads never see
// each other's contexts. An image context begun with scale 0 draws at one
// pixel a point (this system has no screen of its own).

#include "MentorixKit/core/primitives/MXKGraphicsContextPrimitives.h"
#include "platform/foundation/PFObject.h"

// The calling thread's current context, or nothing.
std::shared_ptr<PFGraphicsContext> MXKRasterCurrentContext();

class MXKRasterGraphicsContextPrimitives : public PFObject, public MXKGraphicsContextPrimitives {
 public:
  // An empty or oversized size pushes no context (currentContext then stays as it was).
  void beginContextWithSizeOpaqueScale(PFSize size, bool opaque, double scale) override;
  // Ends the innermost context begun here, if any.
  void endContext() override;
  void fillOvalInRect(PFRect rect) override;
  void fillOvalInRectBlendModeAlpha(PFRect rect, long blendMode, double alpha) override;
  void addClipForOvalInRect(PFRect rect) override;
  void drawStringInRectWithAttributes(const std::string& string, PFRect rect,
                                      const PFValue::Dictionary& attributes) override;
  void pushContext(const std::shared_ptr<PFGraphicsContext>& context) override;
  void popContext() override;
  std::shared_ptr<PFGraphicsContext> currentContext() override { return MXKRasterCurrentContext(); }
  // Nothing without a current context.
  std::shared_ptr<MXKImage> imageFromCurrentContext() override;
};
