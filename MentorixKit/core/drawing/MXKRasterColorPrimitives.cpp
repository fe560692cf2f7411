/*
 * Supplies colours from bytes, from a fixed table of names and by adjusting existing ones. An
 * adjustment first brings the input to a raster colour, converts it to hue, saturation and
 * lightness, changes one of these, and converts back with the alpha kept. Each result is a plain
 * fixed colour that does not follow later changes of appearance.
 */
#include "MentorixKit/core/drawing/MXKRasterColorPrimitives.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "MentorixKit/core/drawing/MXKRasterColor.h"

namespace {

// Red, green and blue run from 0 to 255, while alpha is a fraction from 0 to 1.
struct ByteColor {
  int r, g, b;
  double a;
};

// The library's named colours.
const std::map<std::string, ByteColor>& namedColors() {
  static const std::map<std::string, ByteColor> table{
      {"ClassAqua", {48, 176, 199, 1}},
      {"ClassAquaGradientLight", {90, 200, 220, 1}},
      {"ClassAquaGradientDark", {30, 140, 165, 1}},
      {"ClassPink", {255, 100, 130, 1}},
      {"ClassPinkGradientLight", {255, 140, 165, 1}},
      {"ClassPinkGradientDark", {220, 70, 105, 1}},
      {"ClassGray", {142, 142, 147, 1}},
      {"ClassGrayGradientLight", {174, 174, 178, 1}},
      {"ClassGrayGradientDark", {99, 99, 102, 1}},
      {"DefaultSilhouette", {142, 142, 147, 1}},
      {"Tint", {0, 122, 255, 1}},
      {"FaceholeDimmingOverlay", {0, 0, 0, 0.4}},
      {"DefaultBaseRange", {209, 209, 214, 1}},
      {"EtchedBorder", {0, 0, 0, 0.1}},
  };
  return table;
}

MXKColorPrimitives::ColorRef bytes(int r, int g, int b, double a = 1) { return MXKRasterColor::withBytes(r, g, b, a); }

std::shared_ptr<MXKRasterColor> raster(const MXKColorPrimitives::ColorRef& color) {
  if (auto c = std::dynamic_pointer_cast<MXKRasterColor>(color)) return c;
  // A colour of other primitives: its platform colour's components, or black.
  auto cg = color ? color->CGColor() : nullptr;
  // The first four components are read as red, green, blue and alpha whatever the colour space. A
  // colour with fewer, such as grey plus alpha, falls through to opaque black.
  if (cg && cg->components().size() >= 4) {
    const auto& c = cg->components();
    return std::make_shared<MXKRasterColor>(c[0], c[1], c[2], c[3]);
  }
  return std::make_shared<MXKRasterColor>(0, 0, 0, 1);
}

struct HSL {
  double h, s, l;
};

// Hue comes out as a fraction of a full turn, not in degrees. For bytes 0, 122, 255 the maximum is
// blue, so h = (0 - 0.478) / 1 + 4 = 3.522, then 0.587 after the division by 6; s is 1 and l is
// 0.5.
HSL toHSL(double r, double g, double b) {
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  HSL out{0, 0, (mx + mn) / 2};
  const double d = mx - mn;
  // Greys have no hue, and returning here also keeps the divisions below away from a zero divisor.
  if (d <= 0) return out;
  out.s = out.l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
  // Adding 6 when green is below blue keeps the hue from going negative.
  if (mx == r) out.h = (g - b) / d + (g < b ? 6 : 0);
  else if (mx == g) out.h = (b - r) / d + 2;
  else out.h = (r - g) / d + 4;
  out.h /= 6;
  return out;
}

// Gives one channel's level, between p (lowest) and q (highest), at position t on the hue circle.
// Callers pass the hue shifted by a third of a turn for red and blue, so t may leave 0 to 1 and is
// wrapped once.
double hueToRGB(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

MXKColorPrimitives::ColorRef fromHSL(HSL c, double alpha) {
  // Callers scale or shift these without limits, so they are brought back into range before the
  // formulas use them.
  c.s = std::clamp(c.s, 0.0, 1.0);
  c.l = std::clamp(c.l, 0.0, 1.0);
  if (c.s <= 0) return std::make_shared<MXKRasterColor>(c.l, c.l, c.l, alpha);
  // With h 0.587, s 1 and l 0.5, q is 1 and p is 0. Green then falls in the last sloping part,
  // (0.6667 - 0.587) * 6 = 0.478, which is byte 122 again.
  const double q = c.l < 0.5 ? c.l * (1 + c.s) : c.l + c.s - c.l * c.s;
  const double p = 2 * c.l - q;
  return std::make_shared<MXKRasterColor>(hueToRGB(p, q, c.h + 1.0 / 3), hueToRGB(p, q, c.h),
                                          hueToRGB(p, q, c.h - 1.0 / 3), alpha);
}

}  // namespace

MXKColorPrimitives::ColorRef MXKRasterColorPrimitives::colorWithRedByteGreenByteBlueByteAlpha(std::uint8_t red,
                                                                                             std::uint8_t green,
                                                                                             std::uint8_t blue,
                                                                                             double alpha) {
  return bytes(red, green, blue, alpha);
}

MXKColorPrimitives::ColorRef MXKRasterColorPrimitives::colorWithNameInBundle(const std::string& name,
                                                                             const std::shared_ptr<PFBundle>&) {
  // The bundle is ignored, and a name that is not in the table gives null, so callers must check
  // the result.
  auto it = namedColors().find(name);
  if (it == namedColors().end()) return nullptr;
  return bytes(it->second.r, it->second.g, it->second.b, it->second.a);
}

MXKColorPrimitives::ColorRef MXKRasterColorPrimitives::colorBySaturatingColorByPercentage(const ColorRef& color,
                                                                                          double percentage) {
  auto c = raster(color);
  HSL hsl = toHSL(c->red(), c->green(), c->blue());
  // The percentage is a factor: 1 keeps the saturation, 0 gives grey and 2 doubles it up to the
  // clamp. A grey input stays grey, since its saturation is 0.
  hsl.s *= percentage;
  return fromHSL(hsl, c->alpha());
}

MXKColorPrimitives::ColorRef MXKRasterColorPrimitives::colorByLighteningColorByPercentage(const ColorRef& color,
                                                                                          double percentage) {
  auto c = raster(color);
  HSL hsl = toHSL(c->red(), c->green(), c->blue());
  // Moves lightness by this fraction of its distance to white: 0.5 with 0.2 becomes 0.6, and 1
  // gives white. A negative fraction darkens.
  hsl.l += (1 - hsl.l) * percentage;
  return fromHSL(hsl, c->alpha());
}

MXKColorPrimitives::ColorRef MXKRasterColorPrimitives::dynamicColorForColorTransformer(
    const ColorRef& color, std::function<ColorRef(const ColorRef&)> transformer) {
  // The transformer runs once, right here, and receives the colour even when it is null; without a
  // transformer the input comes back as it is.
  return transformer ? transformer(color) : color;
}

MXKColorPrimitives::ColorRef MXKRasterColorPrimitives::secondaryLabelColor() { return bytes(60, 60, 67, 0.6); }
MXKColorPrimitives::ColorRef MXKRasterColorPrimitives::systemBlueColor() { return bytes(0, 122, 255); }
MXKColorPrimitives::ColorRef MXKRasterColorPrimitives::systemRedColor() { return bytes(255, 59, 48); }
MXKColorPrimitives::ColorRef MXKRasterColorPrimitives::systemGreenColor() { return bytes(52, 199, 89); }
MXKColorPrimitives::ColorRef MXKRasterColorPrimitives::systemPurpleColor() { return bytes(175, 82, 222); }
MXKColorPrimitives::ColorRef MXKRasterColorPrimitives::systemOrangeColor() { return bytes(255, 149, 0); }
MXKColorPrimitives::ColorRef MXKRasterColorPrimitives::whiteColor() { return bytes(255, 255, 255); }
MXKColorPrimitives::ColorRef MXKRasterColorPrimitives::clearColor() { return bytes(0, 0, 0, 0.0); }
