#pragma once
// Text operations the app and the agenda panels use on item titles and
// notes. "Character" means a user-perceived character.

#include <optional>
#include <string>
#include <string_view>

// Nothing but white space and line breaks.
bool lvm_isEmptyString(std::string_view text);
// The text before the first line feed; none without one. A carriage return
// and line feed pair is one character, not a line feed.
std::optional<std::string> lvm_firstLine(std::string_view text);
// The text before the first occurrence of `character` as a whole character;
// none when it does not occur.
std::optional<std::string> lvm_substringToFirstOccurrenceOf(std::string_view text, std::string_view character);
// Whether the text's first character, lower-cased for the current locale,
// begins with `prefix` lower-cased the same way; false for an empty text.
bool lvm_localizedCaseInsensitiveHasPrefix(std::string_view text, std::string_view prefix);
