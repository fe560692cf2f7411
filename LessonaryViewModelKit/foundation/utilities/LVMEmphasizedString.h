#pragma once
// A text with one emphasized range, counted in UTF-16 units as the views
// count text. A range beyond the text is a programming error.

#include <memory>
#include <string>

#include "platform/foundation/PFGeometry.h"
#include "platform/foundation/PFObject.h"

class MXKFont;
class PFAttributedString;

class LVMEmphasizedString : public PFObject {
 public:
  LVMEmphasizedString(std::string string, PFRange emphasizedRange);

  const std::string& stringValue() const { return stringValue_; }
  PFRange emphasizedRange() const { return emphasizedRange_; }

  // The text with the base font outside the range and the emphasized font on
  // it (also when it is empty), through MXK::P()'s attributed-string primitives.
  std::shared_ptr<const PFAttributedString> attributedStringWithBaseFontEmphasizedFont(
      const std::shared_ptr<MXKFont>& baseFont, const std::shared_ptr<MXKFont>& emphasizedFont) const;

 private:
  std::string stringValue_;
  PFRange emphasizedRange_;
};

// The number of UTF-16 units of a UTF-8 text (a byte that starts no valid
// character counts as one).
std::size_t lvm_UTF16Length(const std::string& string);
// Whether `range` lies within `length` units; never overflows.
constexpr bool lvm_rangeFitsLength(PFRange range, std::size_t length) {
  return range.location <= length && range.length <= length - range.location;
}
