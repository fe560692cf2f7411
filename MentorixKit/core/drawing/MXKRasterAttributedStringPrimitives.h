#pragma once
// Text attributes the raster contexts draw with (font, foreground colour,
// centred alignment) and the size text takes; reading styled text from files
// stays with the do-nothing primitives.

#include "MentorixKit/core/primitives/MXKNoOpAttributedStringPrimitives.h"
#include "platform/foundation/PFGraphicsContext.h"

// The keys of a text-attribute dictionary: a font and a colour object of the
// raster primitives, and an alignment (an integer PFTextAlignment).
inline constexpr const char* MXKRasterFontAttributeName = "MXKFont";
inline constexpr const char* MXKRasterForegroundColorAttributeName = "MXKForegroundColor";
inline constexpr const char* MXKRasterAlignmentAttributeName = "MXKAlignment";

// The drawing style of an attribute dictionary (a 12-point plain font and
// the context's fill colour where it names none).
PFTextStyle MXKRasterTextStyleFromAttributes(const PFValue::Dictionary& attributes);

class MXKRasterAttributedStringPrimitives : public MXKNoOpAttributedStringPrimitives {
 public:
  void addCenterAlignmentAttributeToAttributes(PFValue::Dictionary& attributes) override;
  void addAttributeForForegroundColorToAttributes(const std::shared_ptr<MXKColor>& color,
                                                  PFValue::Dictionary& attributes) override;
  void addAttributeForFontToAttributes(const std::shared_ptr<MXKFont>& font,
                                       PFValue::Dictionary& attributes) override;
  PFRect boundingRectForStringSizeAttributes(const std::string& string, PFSize size,
                                             const PFValue::Dictionary& attributes) override;
};
