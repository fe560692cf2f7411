/*
 * Turns colour requests into text and wraps the text in an MXKNoOpColor. Fresh colours go through
 * named(), while the percentage methods go through transformed(), which extends the name of the
 * colour they start from. Requests that format to the same text give equal colours, though
 * separate objects.
 */
#include "MentorixKit/core/primitives/MXKNoOpColorPrimitives.h"

#include "MentorixKit/core/primitives/MXKNoOpColor.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"

namespace {

MXKColorPrimitives::ColorRef named(std::string name) { return std::make_shared<MXKNoOpColor>(std::move(name)); }

// The incoming colour has to be an MXKNoOpColor, because the new name is built from the old one.
// Null or another implementation of MXKColor trips the assertion.
MXKColorPrimitives::ColorRef transformed(const MXKColorPrimitives::ColorRef& color, const std::string& description) {
  auto noOp = std::dynamic_pointer_cast<MXKNoOpColor>(color);
  const MXKColor* given = color.get();
  // typeid on the dereferenced pointer gives the dynamic class, so the message names the real
  // implementation. The null test guards it, since typeid of a dereferenced null pointer throws.
  PF_ASSERT(noOp, "expected %@, got %@", std::string("MXKNoOpColor"),
            given ? PFDemangle(typeid(*given).name()) : std::string("nil"));
  return noOp->transformedColorWithTransformationDescription(description);
}

}  // namespace

MXKColorPrimitives::ColorRef MXKNoOpColorPrimitives::colorWithRedByteGreenByteBlueByteAlpha(std::uint8_t red,
                                                                                           std::uint8_t green,
                                                                                           std::uint8_t blue,
                                                                                           double alpha) {
  // Red 255, green 128, blue 0 and alpha 0.5 give "R:255 G:128 B:0 A:0.50". Alpha is rounded to
  // two decimals, so 0.501 gives the same name and an equal colour.
  return named(PFFormat("R:%d G:%d B:%d A:%.2f", int(red), int(green), int(blue), alpha));
}

MXKColorPrimitives::ColorRef MXKNoOpColorPrimitives::colorWithNameInBundle(const std::string& name,
                                                                           const PFBundleRef&) {
  // The bundle is left out of the name, so assets of one name from two bundles give equal colours.
  return named(PFFormat("Asset: %@", name));
}

MXKColorPrimitives::ColorRef MXKNoOpColorPrimitives::colorBySaturatingColorByPercentage(const ColorRef& color,
                                                                                        double percentage) {
  // The percentage is written unscaled: "systemRedColor" with 0.25 becomes "systemRedColor,
  // Saturated by 0.25".
  return transformed(color, PFFormat("Saturated by %.2f", percentage));
}

MXKColorPrimitives::ColorRef MXKNoOpColorPrimitives::colorByLighteningColorByPercentage(const ColorRef& color,
                                                                                        double percentage) {
  return transformed(color, PFFormat("Lightened by %.2f", percentage));
}

MXKColorPrimitives::ColorRef MXKNoOpColorPrimitives::dynamicColorForColorTransformer(
    const ColorRef& color, std::function<ColorRef(const ColorRef&)> transformer) {
  // The transformer runs once, right here, and is not kept. An empty std::function would throw
  // std::bad_function_call.
  return transformer(color);
}

MXKColorPrimitives::ColorRef MXKNoOpColorPrimitives::secondaryLabelColor() { return named("secondaryLabelColor"); }
MXKColorPrimitives::ColorRef MXKNoOpColorPrimitives::systemBlueColor() { return named("systemBlueColor"); }
MXKColorPrimitives::ColorRef MXKNoOpColorPrimitives::systemRedColor() { return named("systemRedColor"); }
MXKColorPrimitives::ColorRef MXKNoOpColorPrimitives::systemGreenColor() { return named("systemGreenColor"); }
MXKColorPrimitives::ColorRef MXKNoOpColorPrimitives::systemPurpleColor() { return named("systemPurpleColor"); }
MXKColorPrimitives::ColorRef MXKNoOpColorPrimitives::systemOrangeColor() { return named("systemOrangeColor"); }
MXKColorPrimitives::ColorRef MXKNoOpColorPrimitives::whiteColor() { return named("whiteColor"); }
MXKColorPrimitives::ColorRef MXKNoOpColorPrimitives::clearColor() { return named("clearColor"); }
