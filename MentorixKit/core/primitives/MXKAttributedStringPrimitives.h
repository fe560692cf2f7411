/*
 * Abstract text-styling interface with two kinds of target: a mutable string, where an attribute
 * covers a given range, and a bare attribute dictionary, which a caller fills step by step and can
 * then pass to the measuring or drawing calls that take one.
 */
#pragma once
// Styled text: reading it from a file, adding link, font, alignment and
// colour attributes, and measuring it.

#include <memory>
#include <string>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFGeometry.h"
#include "platform/foundation/PFURL.h"
#include "platform/foundation/PFValue.h"

class MXKColor;
class MXKFont;
class PFAttributedString;
class PFMutableAttributedString;

class MXKAttributedStringPrimitives {
 public:
  virtual ~MXKAttributedStringPrimitives() = default;
  // The nodiscard mark makes the compiler warn when the returned string is dropped; the error
  // pointer is a second channel for telling why a read failed.
  [[nodiscard]] virtual std::shared_ptr<PFAttributedString> attributedStringWithContentsOfURL(const PFURL& url,
                                                                                              PFErrorRef* error) = 0;
  virtual void addLinkAttributeForURLToRangeOfString(const PFURL& url, PFRange range,
                                                     const std::shared_ptr<PFMutableAttributedString>& string) = 0;
  virtual void addAttributeForFontToRangeOfString(const std::shared_ptr<MXKFont>& font, PFRange range,
                                                  const std::shared_ptr<PFMutableAttributedString>& string) = 0;
  // The dictionary is a non-const reference, so the attribute goes into the caller's own object
  // and one dictionary can collect alignment, colour and font in turn.
  virtual void addCenterAlignmentAttributeToAttributes(PFValue::Dictionary& attributes) = 0;
  virtual void addAttributeForForegroundColorToAttributes(const std::shared_ptr<MXKColor>& color,
                                                          PFValue::Dictionary& attributes) = 0;
  virtual void addAttributeForFontToAttributes(const std::shared_ptr<MXKFont>& font,
                                               PFValue::Dictionary& attributes) = 0;
  virtual PFRect boundingRectForStringSizeAttributes(const std::string& string, PFSize size,
                                                     const PFValue::Dictionary& attributes) = 0;
};
