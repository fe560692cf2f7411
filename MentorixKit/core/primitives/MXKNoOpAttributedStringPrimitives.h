/*
 * Splits its work in two: the methods that take a mutable string change it, while those that take
 * an attribute dictionary leave it as it was. The class has no fields, so calls do not depend on
 * one another or on their order.
 */
#pragma once
// Attributed-string primitives that read nothing and measure nothing, but
// still record link and font attributes on the strings they are given.

#include "MentorixKit/core/primitives/MXKAttributedStringPrimitives.h"
#include "platform/foundation/PFAttributedString.h"
#include "platform/foundation/PFObject.h"

class MXKNoOpAttributedStringPrimitives : public PFObject, public MXKAttributedStringPrimitives {
 public:
  // Nothing, with the class-management "unsupported" error (112).
  [[nodiscard]] std::shared_ptr<PFAttributedString> attributedStringWithContentsOfURL(const PFURL& url,
                                                                                      PFErrorRef* error) override;
  void addLinkAttributeForURLToRangeOfString(const PFURL& url, PFRange range,
                                             const std::shared_ptr<PFMutableAttributedString>& string) override;
  void addAttributeForFontToRangeOfString(const std::shared_ptr<MXKFont>& font, PFRange range,
                                          const std::shared_ptr<PFMutableAttributedString>& string) override;
  // A caller that builds up a dictionary finds no new entry after this call or the next two.
  void addCenterAlignmentAttributeToAttributes(PFValue::Dictionary&) override {}
  void addAttributeForForegroundColorToAttributes(const std::shared_ptr<MXKColor>&, PFValue::Dictionary&) override {}
  void addAttributeForFontToAttributes(const std::shared_ptr<MXKFont>&, PFValue::Dictionary&) override {}
  // The result is the same default rectangle for any text, so it cannot be used to tell strings
  // apart by size.
  PFRect boundingRectForStringSizeAttributes(const std::string&, PFSize, const PFValue::Dictionary&) override {
    return {};
  }
};
