/*
 * Searches UTF-8 text by byte offset while respecting whole characters. A match found by bytes
 * counts only if isCharacterBoundary accepts both of its ends.
 */
#include "LessonaryViewModelKit/live_agenda/support/LVMLiveAgendaStringAdditions.h"

#include "platform/foundation/PFStringServices.h"

namespace {
// Whether `offset` falls between two characters of `text`.
bool isCharacterBoundary(std::string_view text, std::size_t offset) {
  if (offset == 0 || offset == text.size()) return true;
  auto before = text.substr(0, offset);
  // Takes as many characters of the whole text as the part before the offset has and compares the
  // lengths. For "e" followed by a two-byte combining accent and offset 1, the part has one
  // character, but the text's first character is 3 bytes long, so 1 is no boundary.
  return PFPrefixGraphemes(text, PFGraphemeCount(before)).size() == offset;
}
}  // namespace

bool lvm_isEmptyString(std::string_view text) { return PFStringByTrimmingWhitespaceAndNewlines(text).empty(); }

// "a\r\nb\nc" gives "a\r\nb", and a text that starts with a line feed gives an empty string rather
// than none.
std::optional<std::string> lvm_firstLine(std::string_view text) {
  // A line feed is a character of its own unless a carriage return precedes it.
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
    if (at == 0 || text[at - 1] != '\r') return std::string(text.substr(0, at));
  return std::nullopt;
}

std::optional<std::string> lvm_substringToFirstOccurrenceOf(std::string_view text, std::string_view character) {
  if (character.empty()) return std::nullopt;
  for (std::size_t at = text.find(character); at != std::string_view::npos; at = text.find(character, at + 1))
    if (isCharacterBoundary(text, at) && isCharacterBoundary(text, at + character.size()))
      return std::string(text.substr(0, at));
  return std::nullopt;
}

bool lvm_localizedCaseInsensitiveHasPrefix(std::string_view text, std::string_view prefix) {
  if (text.empty()) return false;
  // One character is compared, so "Apple" matches "a" but not "ap".
  const std::string first = PFLocalizedLowercaseString(PFPrefixGraphemes(text, 1));
  return first.starts_with(PFLocalizedLowercaseString(prefix));
}
