/*
 * Holds no state: a colour's name carries all that is known about its request. Colours made here
 * can be passed back into the saturating and lightening calls, which accept no other
 * implementation of MXKColor.
 */
#pragma once
// Colour primitives that name every colour after the request that made it.

#include "MentorixKit/core/primitives/MXKColor.h"
#include "MentorixKit/core/primitives/MXKColorPrimitives.h"
#include "platform/foundation/PFBundle.h"
#include "platform/foundation/PFObject.h"

class MXKNoOpColorPrimitives : public PFObject, public MXKColorPrimitives {
 public:
  ColorRef colorWithRedByteGreenByteBlueByteAlpha(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                                 double alpha) override;
  ColorRef colorWithNameInBundle(const std::string& name, const PFBundleRef& bundle) override;
  ColorRef colorBySaturatingColorByPercentage(const ColorRef& color, double percentage) override;
  ColorRef colorByLighteningColorByPercentage(const ColorRef& color, double percentage) override;
  // Returns whatever the transformer makes of the colour at the time of the call. Nothing is
  // evaluated again later, so the result does not follow a change of appearance.
  ColorRef dynamicColorForColorTransformer(const ColorRef& color,
                                           std::function<ColorRef(const ColorRef&)> transformer) override;
  ColorRef secondaryLabelColor() override;
  ColorRef systemBlueColor() override;
  ColorRef systemRedColor() override;
  ColorRef systemGreenColor() override;
  ColorRef systemPurpleColor() override;
  ColorRef systemOrangeColor() override;
  ColorRef whiteColor() override;
  ColorRef clearColor() override;
};
