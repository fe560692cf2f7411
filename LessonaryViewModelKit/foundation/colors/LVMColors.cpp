/*
 * Hands out colours by forwarding to the colour primitives, which make them from bytes, from
 * system colours or from names in a bundle; the lists and gradients are put together from those.
 * Because colours are requested afresh each time, two requests for one colour need not give the
 * same object. Comparisons therefore go through LVMColorsAreEqual, on which the choice of gradient
 * depends.
 */
#include "LessonaryViewModelKit/foundation/colors/LVMColors.h"

#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/primitives/MXKColorPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKUIPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFObject.h"

namespace {
using ColorRef = LVMColors::ColorRef;
// Channels run from 0 to 255, while alpha is a fraction that defaults to opaque.
ColorRef bytes(std::uint8_t r, std::uint8_t g, std::uint8_t b, double a = 1.0) {
  return LVMColors::colorPrimitives()->colorWithRedByteGreenByteBlueByteAlpha(r, g, b, a);
}
}  // namespace

// Both MXK::P and its UI primitives are dereferenced unchecked, so they must be set up before any
// colour is requested.
std::shared_ptr<MXKColorPrimitives> LVMColors::colorPrimitives() { return MXK::P()->UI()->color(); }

ColorRef LVMColors::redColor() { return bytes(248, 101, 100); }
ColorRef LVMColors::orangeColor() { return bytes(253, 149, 68); }
ColorRef LVMColors::yellowColor() { return bytes(253, 186, 83); }
ColorRef LVMColors::greenColor() { return bytes(86, 192, 106); }
ColorRef LVMColors::blueColor() { return bytes(44, 178, 235); }
ColorRef LVMColors::purpleColor() { return bytes(179, 116, 217); }
ColorRef LVMColors::pinkColor() { return bytes(243, 111, 184); }
// The one byte colour that is not opaque: whatever lies beneath shows through at 0.3 alpha.
ColorRef LVMColors::disabledAvatarColor() { return bytes(142, 142, 147, 0.3); }

ColorRef LVMColors::classGreenColor() { return colorPrimitives()->systemGreenColor(); }
ColorRef LVMColors::classBlueColor() { return colorPrimitives()->systemBlueColor(); }
ColorRef LVMColors::classPurpleColor() { return colorPrimitives()->systemPurpleColor(); }
ColorRef LVMColors::classOrangeColor() { return colorPrimitives()->systemOrangeColor(); }
ColorRef LVMColors::classRedColor() { return colorPrimitives()->systemRedColor(); }
ColorRef LVMColors::defaultStatusTextColor() { return colorPrimitives()->secondaryLabelColor(); }
// The same system blue as classBlueColor and systemBlueColor, so the three cannot be told apart by
// comparing colours.
ColorRef LVMColors::beamcastingTextColor() { return colorPrimitives()->systemBlueColor(); }
ColorRef LVMColors::lowBatteryTextColor() { return colorPrimitives()->systemRedColor(); }
ColorRef LVMColors::monogramTextColor() { return colorPrimitives()->whiteColor(); }
ColorRef LVMColors::systemBlueColor() { return colorPrimitives()->systemBlueColor(); }
ColorRef LVMColors::clearColor() { return colorPrimitives()->clearColor(); }

// The name is the lookup key in the bundle, so renaming a colour there means changing the string
// in its accessor below as well.
ColorRef LVMColors::colorWithName(const std::string& name) {
  return colorPrimitives()->colorWithNameInBundle(name, MXKImages::mentorixKitBundle());
}
ColorRef LVMColors::classAquaColor() { return colorWithName("ClassAqua"); }
ColorRef LVMColors::classPinkColor() { return colorWithName("ClassPink"); }
ColorRef LVMColors::classGrayColor() { return colorWithName("ClassGray"); }
ColorRef LVMColors::classAquaGradientLightColor() { return colorWithName("ClassAquaGradientLight"); }
ColorRef LVMColors::classAquaGradientDarkColor() { return colorWithName("ClassAquaGradientDark"); }
ColorRef LVMColors::classPinkGradientLightColor() { return colorWithName("ClassPinkGradientLight"); }
ColorRef LVMColors::classPinkGradientDarkColor() { return colorWithName("ClassPinkGradientDark"); }
ColorRef LVMColors::classGrayGradientLightColor() { return colorWithName("ClassGrayGradientLight"); }
ColorRef LVMColors::classGrayGradientDarkColor() { return colorWithName("ClassGrayGradientDark"); }
ColorRef LVMColors::defaultSilhouetteColor() { return colorWithName("DefaultSilhouette"); }
ColorRef LVMColors::tintColor() { return colorWithName("Tint"); }
ColorRef LVMColors::faceholeDimmingOverlayColor() { return colorWithName("FaceholeDimmingOverlay"); }
ColorRef LVMColors::defaultBaseRangeColor() { return colorWithName("DefaultBaseRange"); }
ColorRef LVMColors::etchedBorderColor() { return colorWithName("EtchedBorder"); }

// Valid indexes run from 0 to 6. The list is rebuilt with seven new requests at each call, so a
// loop over many students does better to hold on to one result.
std::vector<ColorRef> LVMColors::classMemberColors() {
  return {redColor(), orangeColor(), yellowColor(), greenColor(), blueColor(), purpleColor(), pinkColor()};
}

// Pink, aqua and gray are named colours and the other five are system colours; the gradient method
// below splits them the same way.
std::vector<ColorRef> LVMColors::classBackgroundColors() {
  return {classOrangeColor(), classRedColor(), classPinkColor(), classPurpleColor(),
          classBlueColor(),   classAquaColor(), classGreenColor(), classGrayColor()};
}

std::vector<ColorRef> LVMColors::classGradientColorsForColor(const ColorRef& color) {
  // Compared by value, since the caller's colour usually comes from an earlier request. A colour
  // that matches none of the three falls through to the computed gradient.
  if (LVMColorsAreEqual(color, classAquaColor())) return {classAquaGradientLightColor(), classAquaGradientDarkColor()};
  if (LVMColorsAreEqual(color, classPinkColor())) return {classPinkGradientLightColor(), classPinkGradientDarkColor()};
  if (LVMColorsAreEqual(color, classGrayColor())) return {classGrayGradientLightColor(), classGrayGradientDarkColor()};
  auto primitives = colorPrimitives();
  // Returns a transformer with its percentage fixed. Both lambdas capture by value, because the
  // dynamic colour may call the transformer after this method has returned; the captured pointer
  // keeps the primitives alive until then.
  auto saturating = [primitives](double percentage) {
    return [primitives, percentage](const ColorRef& resolved) {
      return primitives->colorBySaturatingColorByPercentage(resolved, percentage);
    };
  };
  return {primitives->dynamicColorForColorTransformer(color, saturating(0.85)),
          primitives->dynamicColorForColorTransformer(color, saturating(1.6))};
}

// The percentage is passed on as given, neither scaled nor clamped here.
ColorRef LVMColors::colorByLighteningColorByPercentage(const ColorRef& color, double percentage) {
  return colorPrimitives()->colorByLighteningColorByPercentage(color, percentage);
}

bool LVMColorsAreEqual(const std::shared_ptr<MXKColor>& a, const std::shared_ptr<MXKColor>& b) {
  // Also settles the case of two nulls, so past the next line both colours exist.
  if (a == b) return true;
  if (!a || !b) return false;
  auto objectA = std::dynamic_pointer_cast<PFObject>(a);
  auto objectB = std::dynamic_pointer_cast<PFObject>(b);
  // Colours that are not PFObjects are equal only when they are the same object, which was checked
  // above.
  return objectA && objectB && objectA->isEqual(*objectB);
}
