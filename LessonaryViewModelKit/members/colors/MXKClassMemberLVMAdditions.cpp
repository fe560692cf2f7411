/*
 * Maps a member's full name to a palette colour. The index function walks the name twice with the
 * same character reader: first to count UTF-16 units, which sets a byte budget, then to hash whole
 * characters until the budget is spent. The observer watches the one property the colour is
 * computed from.
 */
#include "LessonaryViewModelKit/members/colors/MXKClassMemberLVMAdditions.h"

#include <vector>

#include "LessonaryViewModelKit/foundation/colors/LVMColors.h"
#include "MentorixKit/client/MXKClassMember.h"

namespace {

// One character of the UTF-8 text at `i`: its length in bytes (an invalid
// byte counts as one replacement character) and in UTF-16 units.
struct Character {
  std::size_t bytes;
  std::size_t units;
  bool valid;
};

Character characterAt(const std::string& s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The lead byte's high bits give the length; 0 marks a byte that cannot start a character.
  std::size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > s.size()) return {1, 1, false};
  for (std::size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return {1, 1, false};
  }
  return {length, length == 4 ? 2u : 1u, true};
}

}  // namespace

std::uint64_t lvm_colorIndexForColorCountStudentName(std::uint64_t colorCount,
                                                     const std::optional<std::string>& studentName) {
  if (colorCount == 0 || !studentName || studentName->empty()) return 0;
  const std::string& name = *studentName;
  std::size_t units = 0;
  for (std::size_t i = 0; i < name.size();) {
    Character c = characterAt(name, i);
    units += c.units;
    i += c.bytes;
  }
  // A byte that is not UTF-8 converts lossily to U+FFFD.
  static const std::string replacement = "\xEF\xBF\xBD";
  // Three characters of three bytes each make 3 units and a budget of 6 bytes, so the third is not
  // hashed.
  const std::size_t capacity = 2 * units;
  std::size_t used = 0;
  // Wraps at 32 bits, so a wider type would change the colours of longer names. "AB" gives 65 * 31
  // + 66 = 2081, which is index 2 of seven.
  std::uint32_t hash = 0;
  for (std::size_t i = 0; i < name.size();) {
    Character c = characterAt(name, i);
    const std::string_view bytes = c.valid ? std::string_view(name).substr(i, c.bytes) : std::string_view(replacement);
    if (used + bytes.size() > capacity) break;
    for (char byte : bytes) hash = hash * 31u + static_cast<unsigned char>(byte);
    used += bytes.size();
    i += c.bytes;
  }
  return hash % colorCount;
}

std::shared_ptr<MXKColor> lvm_studentColor(const MXKClassMember& member) {
  const auto colors = LVMColors::classMemberColors();
  return colors[lvm_colorIndexForColorCountStudentName(colors.size(), member.fullName())];
}

PFCancelableRef lvm_observeStudentColor(MXKClassMember& member, std::function<void()> handler) {
  return member.addObserver("fullName", 0, [handler = std::move(handler)](const PFKeyValueChange&) { handler(); });
}
