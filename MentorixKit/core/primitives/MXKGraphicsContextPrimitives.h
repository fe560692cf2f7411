/*
 * Abstract, stateful drawing interface: the drawing calls take no context argument, so they rely
 * on one being current. A drawing begins a context, draws, takes the image while that context is
 * still current, and then ends it; begin and end, like push and pop, must be paired.
 */
#pragma once
// Offscreen drawing: a stack of drawing contexts, ovals, clipping and text.

#include <memory>
#include <string>

#include "platform/foundation/PFGeometry.h"
#include "platform/foundation/PFValue.h"

class MXKImage;
class PFGraphicsContext;

class MXKGraphicsContextPrimitives {
 public:
  virtual ~MXKGraphicsContextPrimitives() = default;
  virtual void beginContextWithSizeOpaqueScale(PFSize size, bool opaque, double scale) = 0;
  virtual void endContext() = 0;
  virtual void fillOvalInRect(PFRect rect) = 0;
  virtual void fillOvalInRectBlendModeAlpha(PFRect rect, long blendMode, double alpha) = 0;
  // Clipping limits the drawing that follows it, so it has to come before the content it should
  // cut.
  virtual void addClipForOvalInRect(PFRect rect) = 0;
  virtual void drawStringInRectWithAttributes(const std::string& string, PFRect rect,
                                              const PFValue::Dictionary& attributes) = 0;
  virtual void pushContext(const std::shared_ptr<PFGraphicsContext>& context) = 0;
  virtual void popContext() = 0;
  virtual std::shared_ptr<PFGraphicsContext> currentContext() = 0;
  virtual std::shared_ptr<MXKImage> imageFromCurrentContext() = 0;
};
