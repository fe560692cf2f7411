/*
 * The drawing and context calls return without effect, so begin and end, or push and pop, need not
 * balance here. Code that draws into an image gets null from imageFromCurrentContext(), even
 * between begin and end, and must handle it.
 */
#pragma once
// Drawing primitives that draw nothing and have no context.

#include "MentorixKit/core/primitives/MXKGraphicsContextPrimitives.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "platform/foundation/PFObject.h"

class MXKNoOpGraphicsContextPrimitives : public PFObject, public MXKGraphicsContextPrimitives {
 public:
  void beginContextWithSizeOpaqueScale(PFSize, bool, double) override {}
  void endContext() override {}
  void fillOvalInRect(PFRect) override {}
  void fillOvalInRectBlendModeAlpha(PFRect, long, double) override {}
  void addClipForOvalInRect(PFRect) override {}
  void drawStringInRectWithAttributes(const std::string&, PFRect, const PFValue::Dictionary&) override {}
  void pushContext(const std::shared_ptr<PFGraphicsContext>&) override {}
  void popContext() override {}
  // Stays null after pushContext() too, which does not keep what it is given.
  std::shared_ptr<PFGraphicsContext> currentContext() override { return nullptr; }
  std::shared_ptr<MXKImage> imageFromCurrentContext() override { return nullptr; }
};
