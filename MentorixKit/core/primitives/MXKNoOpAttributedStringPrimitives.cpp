/*
 * Writes link and font attributes straight into the caller's mutable string, which must not be
 * null, and turns down loading from a URL with an error.
 */
#include "MentorixKit/core/primitives/MXKNoOpAttributedStringPrimitives.h"

#include "MentorixKit/core/primitives/MXKFont.h"
#include "MentorixKit/core/errors/MXKUnsupportedError.h"

std::shared_ptr<PFAttributedString> MXKNoOpAttributedStringPrimitives::attributedStringWithContentsOfURL(
    const PFURL&, PFErrorRef* error) {
  // Null is the sign of failure; the reason travels separately through the error argument.
  PFSetError(error, MXKUnsupportedOperationError());
  return nullptr;
}

void MXKNoOpAttributedStringPrimitives::addLinkAttributeForURLToRangeOfString(const PFURL& url, PFRange range,
                                                                              const std::shared_ptr<PFMutableAttributedString>& string) {
  string->addAttribute("NSLink", PFValue(url), range);
}

void MXKNoOpAttributedStringPrimitives::addAttributeForFontToRangeOfString(const std::shared_ptr<MXKFont>& font,
                                                                           PFRange range,
                                                                           const std::shared_ptr<PFMutableAttributedString>& string) {
  // The cast gives null for a null font and for one that is not a PFObject. The attribute is set
  // in that case too, with an empty value.
  auto object = std::dynamic_pointer_cast<PFObject>(font);
  string->addAttribute("NSFont", object ? PFValue(object) : PFValue(), range);
}
