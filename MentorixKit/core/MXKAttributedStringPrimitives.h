/*
 * Abstract operations on attributed text, in two styles. Some change a range of an existing
 * mutable string in place; others fill an attribute dictionary that is not yet tied to any string.
 * That dictionary can then be passed on to measure plain text.
 */
#pragma once
// Builds and measures attributed text.

#include <memory>
#include <string>
#include "MentorixKit/core/MXKColor.h"
#include "MentorixKit/core/MXKFont.h"
#include "platform/foundation/PFAttributedString.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFGeometry.h"
#include "platform/foundation/PFURL.h"

class MXKAttributedStringPrimitives {
 public:
  virtual ~MXKAttributedStringPrimitives() = default;
  // The error pointer is optional and defaults to null, so a caller that leaves it out has only
  // the returned pointer to judge by.
  virtual std::shared_ptr<PFAttributedString> attributedStringWithContentsOfURL(const PFURL& url,
                                                                                PFErrorRef* error = nullptr) = 0;
  virtual void addLinkAttributeForURLToRangeOfString(const PFURL& url, PFRange range,
                                                     PFMutableAttributedString& string) = 0;
  virtual void addAttributeForFontToRangeOfString(const std::shared_ptr<MXKFont>& font, PFRange range,
                                                  PFMutableAttributedString& string) = 0;
  virtual void addCenterAlignmentAttributeToAttributes(PFValue::Dictionary& attributes) = 0;
  virtual void addAttributeForForegroundColorToAttributes(const std::shared_ptr<MXKColor>& color,
                                                          PFValue::Dictionary& attributes) = 0;
  virtual void addAttributeForFontToAttributes(const std::shared_ptr<MXKFont>& font,
                                               PFValue::Dictionary& attributes) = 0;
  // The result depends on the attributes given, so measure with the same font and alignment
  // entries that the text will be drawn with.
  virtual PFRect boundingRectForStringSizeAttributes(const std::string& string, PFSize size,
                                                     const PFValue::Dictionary& attributes) = 0;
};
