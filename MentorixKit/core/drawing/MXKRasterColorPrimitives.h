#pragma once
// Colours for drawing with the raster primitives: byte colours, the system
// colours, the named colours of the library's palette, and saturating and
// lightening in hue-saturation-lightness space. A dynamic colour is its
// transformer's result (there is one appearance).

#include "MentorixKit/core/primitives/MXKColorPrimitives.h"
#include "platform/foundation/PFObject.h"

class MXKRasterColorPrimitives : public PFObject, public MXKColorPrimitives {
 public:
  ColorRef colorWithRedByteGreenByteBlueByteAlpha(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                                  double alpha) override;
  // Nothing for a name the palette does not hold.
  ColorRef colorWithNameInBundle(const std::string& name, const std::shared_ptr<PFBundle>& bundle) override;
  // Saturation times the percentage (clamped to 1).
  ColorRef colorBySaturatingColorByPercentage(const ColorRef& color, double percentage) override;
  // Lightness moved that fraction of the way to white.
  ColorRef colorByLighteningColorByPercentage(const ColorRef& color, double percentage) override;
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
