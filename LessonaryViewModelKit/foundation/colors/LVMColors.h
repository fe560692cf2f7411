#pragma once
// The shared colours of every screen: the student palette, the class
// colours and their gradients, status texts, avatar colours and the named
// colours of the model library's palette. Made through the colour
// primitives of MXK::P at each call; no state.

#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/core/primitives/MXKColor.h"

class MXKColorPrimitives;

class LVMColors {
 public:
  using ColorRef = std::shared_ptr<MXKColor>;
  LVMColors() = delete;

  static std::shared_ptr<MXKColorPrimitives> colorPrimitives();

  // Byte colours.
  static ColorRef redColor();
  static ColorRef orangeColor();
  static ColorRef yellowColor();
  static ColorRef greenColor();
  static ColorRef blueColor();
  static ColorRef purpleColor();
  static ColorRef pinkColor();
  static ColorRef disabledAvatarColor();

  // System colours.
  static ColorRef classGreenColor();
  static ColorRef classBlueColor();
  static ColorRef classPurpleColor();
  static ColorRef classOrangeColor();
  static ColorRef classRedColor();
  static ColorRef defaultStatusTextColor();
  static ColorRef beamcastingTextColor();
  static ColorRef lowBatteryTextColor();
  static ColorRef monogramTextColor();
  static ColorRef systemBlueColor();
  static ColorRef clearColor();

  // Named colours of the model library's bundle.
  static ColorRef classAquaColor();
  static ColorRef classPinkColor();
  static ColorRef classGrayColor();
  static ColorRef classAquaGradientLightColor();
  static ColorRef classAquaGradientDarkColor();
  static ColorRef classPinkGradientLightColor();
  static ColorRef classPinkGradientDarkColor();
  static ColorRef classGrayGradientLightColor();
  static ColorRef classGrayGradientDarkColor();
  static ColorRef defaultSilhouetteColor();
  static ColorRef tintColor();
  static ColorRef faceholeDimmingOverlayColor();
  static ColorRef defaultBaseRangeColor();
  static ColorRef etchedBorderColor();
  // Whatever the colour primitives answer for a name they do not know.
  static ColorRef colorWithName(const std::string& name);

  // Red, orange, yellow, green, blue, purple, pink: a student's colour is
  // chosen by index, so the order and the count are part of every student's colour.
  static std::vector<ColorRef> classMemberColors();
  // Orange, red, pink, purple, blue, aqua, green, gray.
  static std::vector<ColorRef> classBackgroundColors();
  // Light stop first: the named stops of aqua, pink and gray; for any other
  // colour two dynamic colours saturating it by 0.85 and by 1.6.
  static std::vector<ColorRef> classGradientColorsForColor(const ColorRef& color);
  static ColorRef colorByLighteningColorByPercentage(const ColorRef& color, double percentage);
};

// Colour equality: both nothing, the same object, or equal objects.
bool LVMColorsAreEqual(const std::shared_ptr<MXKColor>& a, const std::shared_ptr<MXKColor>& b);
