/*
 * Stores fonts, colours and alignment in an attribute dictionary and converts that dictionary to
 * the text style the canvas measures with. The adding methods and the conversion share the same
 * three keys, so a change to what is stored under one must be made on both sides.
 */
#include "MentorixKit/core/drawing/MXKRasterAttributedStringPrimitives.h"

#include "MentorixKit/core/drawing/MXKRasterCanvas.h"
#include "MentorixKit/core/drawing/MXKRasterColor.h"
#include "MentorixKit/core/drawing/MXKRasterFont.h"

namespace {
// The result points into the dictionary, so it must not be used after that entry is erased.
const PFValue* member(const PFValue::Dictionary& attributes, const char* key) {
  auto it = attributes.find(key);
  return it == attributes.end() ? nullptr : &it->second;
}
}  // namespace

// Starts from the default style and overrides only what the dictionary supplies; an entry of
// another type leaves its default standing.
PFTextStyle MXKRasterTextStyleFromAttributes(const PFValue::Dictionary& attributes) {
  PFTextStyle style;
  if (const PFValue* v = member(attributes, MXKRasterFontAttributeName)) {
    if (auto font = v->objectAs<MXKRasterFont>()) {
      style.fontSize = font->pointSize();
      style.bold = font->isBold();
    }
  }
  if (const PFValue* v = member(attributes, MXKRasterForegroundColorAttributeName)) {
    if (auto color = v->objectAs<MXKRasterColor>()) style.color = color->CGColor();
  }
  if (const PFValue* v = member(attributes, MXKRasterAlignmentAttributeName)) {
    // The range is checked before the cast, so a stored integer below 0 or above Right keeps the
    // default alignment.
    if (auto a = v->integerValue(); a && *a >= 0 && *a <= long(PFTextAlignment::Right)) {
      style.alignment = PFTextAlignment(*a);
    }
  }
  return style;
}

void MXKRasterAttributedStringPrimitives::addCenterAlignmentAttributeToAttributes(PFValue::Dictionary& attributes) {
  attributes[MXKRasterAlignmentAttributeName] = PFValue(long(PFTextAlignment::Center));
}

void MXKRasterAttributedStringPrimitives::addAttributeForForegroundColorToAttributes(
    const std::shared_ptr<MXKColor>& color, PFValue::Dictionary& attributes) {
  // The abstract colour type is not itself a PFObject, which the value needs, so this casts across
  // to that base. A null colour, or one without that base, leaves the dictionary as it was,
  // including an earlier colour.
  if (auto object = std::dynamic_pointer_cast<PFObject>(color)) {
    attributes[MXKRasterForegroundColorAttributeName] = PFValue(object);
  }
}

void MXKRasterAttributedStringPrimitives::addAttributeForFontToAttributes(const std::shared_ptr<MXKFont>& font,
                                                                          PFValue::Dictionary& attributes) {
  if (auto object = std::dynamic_pointer_cast<PFObject>(font)) attributes[MXKRasterFontAttributeName] = PFValue(object);
}

PFRect MXKRasterAttributedStringPrimitives::boundingRectForStringSizeAttributes(
    const std::string& string, PFSize size, const PFValue::Dictionary& attributes) {
  return MXKRasterBoundingRectForText(string, size, MXKRasterTextStyleFromAttributes(attributes));
}
