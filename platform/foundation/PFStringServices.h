#pragma once
// Locale-aware services on UTF-8 strings (ICU underneath). Unless a function
// takes a locale, it uses PFLocale::current(). Invalid UTF-8 is read as
// U+FFFD. Safe from any thread.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/foundation/PFComparisonResult.h"

class PFLocale;

// The file-browser ordering: case-insensitive, digit runs compared by numeric
// value ("file2" < "file10"), accents significant, following the locale.
// Strings that differ only in case are still ordered (lower case first), so
// only equal strings compare Same.
PFComparisonResult PFLocalizedStandardCompare(std::string_view a, std::string_view b);
// Case-insensitive, accent-significant locale comparison (no numeric ordering).
PFComparisonResult PFLocalizedCaseInsensitiveCompare(std::string_view a, std::string_view b);

// Substring and prefix tests under the locale's collation. An empty needle is
// never found, as with the platform's string searches.
// Case-insensitive, accents significant.
bool PFLocalizedCaseInsensitiveContains(std::string_view haystack, std::string_view needle);
// Case- and accent-insensitive ("Résumé" contains "resume").
bool PFLocalizedStandardContains(std::string_view haystack, std::string_view needle);
bool PFLocalizedStandardHasPrefix(std::string_view string, std::string_view prefix);

std::string PFLocalizedUppercaseString(std::string_view s);
std::string PFLocalizedLowercaseString(std::string_view s);
std::string PFUppercaseString(std::string_view s, const PFLocale& locale);
std::string PFLowercaseString(std::string_view s, const PFLocale& locale);

struct PFStringFoldingOptions {
  bool caseInsensitive = true;
  bool diacriticInsensitive = false;
};
// A form for matching and keys: full Unicode case folding ("Straße" and
// "STRASSE" fold alike) and, when asked, accents removed; NFC-normalised.
std::string PFFoldedString(std::string_view s, PFStringFoldingOptions options = {});

// Whether `needle` occurs in `haystack` as a run of whole user-perceived
// characters, the character-by-character match of a plain substring search:
// canonically equivalent sequences match ("e" + U+0301 finds "é"), while
// case, accents and width count ("e" does not find "é"). An empty needle
// is found in every string.
bool PFStringContainsCharacters(std::string_view haystack, std::string_view needle);

// User-perceived characters (extended grapheme clusters): an emoji with its
// modifiers, a flag, or a letter with combining marks counts as one.
std::size_t PFGraphemeCount(std::string_view s);
// The first `count` user-perceived characters of `s`, never splitting one.
std::string PFPrefixGraphemes(std::string_view s, std::size_t count);

// White space (Unicode White_Space) and line breaks removed from both ends.
std::string PFStringByTrimmingWhitespaceAndNewlines(std::string_view s);
// Only spaces and tabs (Unicode space separators and U+0009) removed; line
// breaks are kept.
std::string PFStringByTrimmingWhitespace(std::string_view s);

// Text that came from outside (a student's device, a web service) made fit
// to show and to store: NUL and the other C0 and C1 controls and every
// format character (general category Cf: the bidirectional marks,
// embeddings, overrides and isolates, which could reorder what is shown
// around them, zero-width characters, the byte-order mark, tag characters,
// interlinear annotations) are removed, and terminal escape sequences go
// whole. Of the joiners, the zero-width joiner stays inside an emoji
// sequence and after a virama, the non-joiner between letters of a joining
// script and after a virama; elsewhere they go too. Line breaks and tabs
// become spaces. At most `maximumCharacters` user-perceived characters are
// kept, the cut marked with "…". Only a bounded prefix of the bytes is read,
// so a text of megabytes costs no more than one of the bound.
std::string PFStringByCleaningOutsideText(std::string_view s, std::size_t maximumCharacters);

// The bound for a name that comes from outside (a student's or a device's
// name, an app's name): room for any real one, and a tile's width many times.
inline constexpr std::size_t PFMaximumOutsideNameCharacters = 128;
