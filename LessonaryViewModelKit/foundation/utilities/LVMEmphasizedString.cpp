/*
 * Converts between UTF-16 offsets, in which the range is given, and UTF-8 byte offsets, in which
 * the fonts are applied. One stepping function serves both the length check in the constructor and
 * the later conversion, so the two agree even on malformed text.
 */
#include "LessonaryViewModelKit/foundation/utilities/LVMEmphasizedString.h"

#include "MentorixKit/core/primitives/MXKAttributedStringPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKUIPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFAttributedString.h"

namespace {

// The byte length of the UTF-8 sequence starting at `i` and its UTF-16 units;
// a malformed sequence is one byte of one unit.
std::pair<std::size_t, std::size_t> nextCharacter(const std::string& s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  // The high bits of the lead byte give the length: 0xF0 >> 3 is 0x1E, so four bytes. A stray
  // continuation byte such as 0x80 fits no pattern and gives 0.
  std::size_t bytes = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (bytes == 0 || i + bytes > s.size()) return {1, 1};
  for (std::size_t k = 1; k < bytes; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return {1, 1};
  // Four-byte sequences lie above U+FFFF and take a surrogate pair in UTF-16.
  return {bytes, bytes == 4 ? 2 : 1};
}

// The byte offset where the UTF-16 offset `units` falls; one inside a
// surrogate pair moves past the whole character.
std::size_t byteOffsetOfUTF16Offset(const std::string& s, std::size_t units) {
  std::size_t i = 0, counted = 0;
  // For "a😀" and offset 2, the first step gives byte 1 and count 1, the second byte 5 and count 3,
  // so the result is 5. An offset past the end stops at the text's size.
  while (i < s.size() && counted < units) {
    auto [bytes, width] = nextCharacter(s, i);
    i += bytes;
    counted += width;
  }
  return i;
}

}  // namespace

std::size_t lvm_UTF16Length(const std::string& string) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < string.size();) {
    auto [bytes, width] = nextCharacter(string, i);
    i += bytes;
    units += width;
  }
  return units;
}

LVMEmphasizedString::LVMEmphasizedString(std::string string, PFRange emphasizedRange)
    : stringValue_(std::move(string)), emphasizedRange_(emphasizedRange) {
  // Checks the members, because the string parameter has already been moved from.
  PF_ASSERT(lvm_rangeFitsLength(emphasizedRange_, lvm_UTF16Length(stringValue_)), "%@",
            "Emphasized range must be witin the bounds of the string value");
}

std::shared_ptr<const PFAttributedString> LVMEmphasizedString::attributedStringWithBaseFontEmphasizedFont(
    const std::shared_ptr<MXKFont>& baseFont, const std::shared_ptr<MXKFont>& emphasizedFont) const {
  auto primitives = MXK::P()->UI()->attributedString();
  auto string = std::make_shared<PFMutableAttributedString>(stringValue_);
  // The primitives count bytes of the UTF-8 text.
  const std::size_t start = byteOffsetOfUTF16Offset(stringValue_, emphasizedRange_.location);
  // In "é😀b" the range {1, 2} gives start 2 and end 6: the base font goes on bytes {0, 2} and {6,
  // 1}, the emphasized font on {2, 4}.
  const std::size_t end = byteOffsetOfUTF16Offset(stringValue_, emphasizedRange_.location + emphasizedRange_.length);
  if (start > 0) primitives->addAttributeForFontToRangeOfString(baseFont, PFRange{0, start}, string);
  if (end < stringValue_.size()) primitives->addAttributeForFontToRangeOfString(baseFont, PFRange{end, stringValue_.size() - end}, string);
  primitives->addAttributeForFontToRangeOfString(emphasizedFont, PFRange{start, end - start}, string);
  return std::make_shared<const PFAttributedString>(string->string(), string->attributes());
}
