#include "platform/foundation/PFStringServices.h"

#include <algorithm>
#include <map>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/stsearch.h>
#include <unicode/uchar.h>

#include "platform/foundation/PFICU.h"
#include "platform/foundation/PFLocale.h"

namespace {

enum class Flavour { Standard, CaseInsensitive, Search, SearchCaseOnly };

// Collators are not shared between threads: each thread keeps its own,
// one per locale and flavour.
icu::Collator* collator(const PFLocale& locale, Flavour flavour) {
  thread_local std::map<std::pair<std::string, Flavour>, std::unique_ptr<icu::Collator>> cache;
  auto& slot = cache[{locale.identifier(), flavour}];
  if (!slot) {
    UErrorCode status = U_ZERO_ERROR;
    slot.reset(icu::Collator::createInstance(pf_icu::locale(locale), status));
    if (U_FAILURE(status) || !slot) {
      slot.reset();
      return nullptr;
    }
    switch (flavour) {
      case Flavour::Standard:
        slot->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        slot->setStrength(icu::Collator::SECONDARY);
        break;
      case Flavour::CaseInsensitive:
      case Flavour::SearchCaseOnly:
        slot->setStrength(icu::Collator::SECONDARY);
        break;
      case Flavour::Search:
        slot->setStrength(icu::Collator::PRIMARY);
        break;
    }
  }
  return slot.get();
}

PFComparisonResult fromCollation(UCollationResult r) {
  return r == UCOL_LESS ? PFComparisonResult::Ascending
                        : (r == UCOL_GREATER ? PFComparisonResult::Descending : PFComparisonResult::Same);
}

PFComparisonResult collate(std::string_view a, std::string_view b, Flavour flavour) {
  icu::Collator* c = collator(PFLocale::current(), flavour);
  if (!c) return PFCompareOrdered(a, b);
  UErrorCode status = U_ZERO_ERROR;
  UCollationResult r = c->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                      icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
  return U_FAILURE(status) ? PFCompareOrdered(a, b) : fromCollation(r);
}

bool search(std::string_view haystack, std::string_view needle, Flavour flavour, bool prefixOnly) {
  if (needle.empty() || haystack.empty()) return false;
  icu::Collator* c = collator(PFLocale::current(), flavour);
  auto* rbc = dynamic_cast<icu::RuleBasedCollator*>(c);
  icu::UnicodeString h = pf_icu::fromUTF8(haystack), n = pf_icu::fromUTF8(needle);
  if (!rbc) return prefixOnly ? h.startsWith(n) : h.indexOf(n) >= 0;
  UErrorCode status = U_ZERO_ERROR;
  icu::StringSearch searcher(n, h, rbc, nullptr, status);
  if (U_FAILURE(status)) return false;
  int32_t at = searcher.first(status);
  if (U_FAILURE(status) || at == USEARCH_DONE) return false;
  return !prefixOnly || at == 0;
}

std::unique_ptr<icu::BreakIterator> characterIterator(const icu::UnicodeString& s) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return nullptr;
  it->setText(s);
  return it;
}

template <class IsTrimmed>
std::string trim(std::string_view s, IsTrimmed isTrimmed) {
  icu::UnicodeString u = pf_icu::fromUTF8(s);
  int32_t start = 0, end = u.length();
  while (start < end && isTrimmed(u.char32At(start))) start = u.moveIndex32(start, 1);
  while (end > start) {
    int32_t prev = u.moveIndex32(end, -1);
    if (!isTrimmed(u.char32At(prev))) break;
    end = prev;
  }
  return pf_icu::toUTF8(u.tempSubStringBetween(start, end));
}

}  // namespace

PFComparisonResult PFLocalizedStandardCompare(std::string_view a, std::string_view b) {
  PFComparisonResult r = collate(a, b, Flavour::Standard);
  if (r != PFComparisonResult::Same) return r;
  // Forced ordering: differences below the comparison's strength (case)
  // still decide, then the bytes, so a sort never depends on input order.
  icu::Collator* c = collator(PFLocale::current(), Flavour::CaseInsensitive);
  if (c) {
    std::unique_ptr<icu::Collator> tertiary(c->clone());
    tertiary->setStrength(icu::Collator::TERTIARY);
    UErrorCode status = U_ZERO_ERROR;
    tertiary->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    r = fromCollation(tertiary->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                            icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status));
    if (U_SUCCESS(status) && r != PFComparisonResult::Same) return r;
  }
  return PFCompareOrdered(a, b);
}

PFComparisonResult PFLocalizedCaseInsensitiveCompare(std::string_view a, std::string_view b) {
  return collate(a, b, Flavour::CaseInsensitive);
}

bool PFLocalizedCaseInsensitiveContains(std::string_view haystack, std::string_view needle) {
  return search(haystack, needle, Flavour::SearchCaseOnly, false);
}

bool PFLocalizedStandardContains(std::string_view haystack, std::string_view needle) {
  return search(haystack, needle, Flavour::Search, false);
}

bool PFLocalizedStandardHasPrefix(std::string_view string, std::string_view prefix) {
  return search(string, prefix, Flavour::Search, true);
}

std::string PFUppercaseString(std::string_view s, const PFLocale& locale) {
  icu::UnicodeString u = pf_icu::fromUTF8(s);
  u.toUpper(pf_icu::locale(locale));
  return pf_icu::toUTF8(u);
}

std::string PFLowercaseString(std::string_view s, const PFLocale& locale) {
  icu::UnicodeString u = pf_icu::fromUTF8(s);
  u.toLower(pf_icu::locale(locale));
  return pf_icu::toUTF8(u);
}

std::string PFLocalizedUppercaseString(std::string_view s) { return PFUppercaseString(s, PFLocale::current()); }
std::string PFLocalizedLowercaseString(std::string_view s) { return PFLowercaseString(s, PFLocale::current()); }

std::string PFFoldedString(std::string_view s, PFStringFoldingOptions options) {
  icu::UnicodeString u = pf_icu::fromUTF8(s);
  UErrorCode status = U_ZERO_ERROR;
  if (options.diacriticInsensitive) {
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_SUCCESS(status)) {
      icu::UnicodeString decomposed = nfd->normalize(u, status);
      icu::UnicodeString stripped;
      for (int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
        UChar32 c = decomposed.char32At(i);
        if (u_getIntPropertyValue(c, UCHAR_GENERAL_CATEGORY) != U_NON_SPACING_MARK) stripped.append(c);
      }
      u = stripped;
    }
  }
  if (options.caseInsensitive) u.foldCase();
  status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_SUCCESS(status)) {
    icu::UnicodeString composed = nfc->normalize(u, status);
    if (U_SUCCESS(status)) u = composed;
  }
  return pf_icu::toUTF8(u);
}

bool PFStringContainsCharacters(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return true;
  icu::UnicodeString h = pf_icu::fromUTF8(haystack), n = pf_icu::fromUTF8(needle);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_SUCCESS(status)) {
    icu::UnicodeString composedH = nfc->normalize(h, status), composedN = nfc->normalize(n, status);
    if (U_SUCCESS(status)) {
      h = composedH;
      n = composedN;
    }
  }
  std::unique_ptr<icu::BreakIterator> it;  // made for the first candidate only
  for (int32_t at = h.indexOf(n); at >= 0; at = h.indexOf(n, at + 1)) {
    if (!it) it = characterIterator(h);
    // A match that starts or ends inside a character (a base letter without
    // its marks) is no match.
    if (!it || (it->isBoundary(at) && it->isBoundary(at + n.length()))) return true;
  }
  return false;
}

std::size_t PFGraphemeCount(std::string_view s) {
  icu::UnicodeString u = pf_icu::fromUTF8(s);
  auto it = characterIterator(u);
  if (!it) return static_cast<std::size_t>(u.countChar32());
  std::size_t count = 0;
  it->first();
  while (it->next() != icu::BreakIterator::DONE) ++count;
  return count;
}

std::string PFPrefixGraphemes(std::string_view s, std::size_t count) {
  icu::UnicodeString u = pf_icu::fromUTF8(s);
  auto it = characterIterator(u);
  if (!it) return std::string(s);
  int32_t end = it->first();
  for (std::size_t i = 0; i < count; ++i) {
    int32_t next = it->next();
    if (next == icu::BreakIterator::DONE) return pf_icu::toUTF8(u);
    end = next;
  }
  return pf_icu::toUTF8(u.tempSubString(0, end));
}

std::string PFStringByTrimmingWhitespaceAndNewlines(std::string_view s) {
  return trim(s, [](UChar32 c) { return u_isUWhiteSpace(c) != 0; });
}

std::string PFStringByTrimmingWhitespace(std::string_view s) {
  return trim(s, [](UChar32 c) { return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR; });
}

namespace {

// Controls (C0, DEL, C1) and format characters (general category Cf: the
// bidirectional marks, embeddings, overrides and isolates, zero-width
// characters, the byte-order mark, tag characters, interlinear annotations)
// are invisible, and the format characters change how the text around them
// is shown.
bool isHidden(UChar32 c) {
  const int8_t type = u_charType(c);
  return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

bool isLineBreakOrTab(UChar32 c) {
  return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isEmojiPart(UChar32 c) {
  return u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC) || u_hasBinaryProperty(c, UCHAR_EMOJI_MODIFIER) ||
         c == 0xFE0F;  // the emoji presentation selector
}

bool isVirama(UChar32 c) { return u_getCombiningClass(c) == 9; }

bool isLetter(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0; }

// The two joiners are format characters a real name may need, so they stay
// where they do something: the zero-width joiner inside an emoji sequence
// (a family, a profession) and after a virama (half forms of Indic
// scripts); the non-joiner between letters of a joining script (Persian
// names) or after a virama. Anywhere else they only hide a difference
// between two names that look the same, and go.
bool keepsJoiner(UChar32 joiner, UChar32 before, UChar32 after) {
  if (before == U_SENTINEL || after == U_SENTINEL) return false;
  if (isVirama(before)) return isLetter(after);
  if (joiner == 0x200D) return isEmojiPart(before) && u_hasBinaryProperty(after, UCHAR_EXTENDED_PICTOGRAPHIC);
  const auto joining = u_getIntPropertyValue(before, UCHAR_JOINING_TYPE);
  return (joining == U_JT_DUAL_JOINING || joining == U_JT_LEFT_JOINING) && isLetter(after);
}

// The end of the terminal escape sequence that starts at `at` (ESC or a C1
// introducer): a control sequence runs to its final byte, a command string
// (operating system command, device control string and the like) to its
// terminator or the end of the text, any other escape to its final
// character. The whole sequence goes, so no "[2J" or window title is left
// to show.
int32_t endOfEscapeSequence(const icu::UnicodeString& u, int32_t at) {
  const int32_t length = u.length();
  const char16_t introducer = u[at++];
  auto within = [&](char16_t low, char16_t high) { return at < length && u[at] >= low && u[at] <= high; };
  bool controlSequence = introducer == 0x9B;
  bool commandString = introducer == 0x90 || introducer == 0x98 || introducer == 0x9D || introducer == 0x9E ||
                       introducer == 0x9F;
  if (introducer == 0x1B) {
    if (at >= length) return at;
    const char16_t next = u[at];
    controlSequence = next == u'[';
    commandString = next == u']' || next == u'P' || next == u'X' || next == u'^' || next == u'_';
    if (controlSequence || commandString) {
      ++at;
    } else {
      while (within(0x20, 0x2F)) ++at;  // intermediates
      if (within(0x30, 0x7E)) ++at;     // the final character
      return at;
    }
  }
  if (controlSequence) {
    while (within(0x30, 0x3F)) ++at;  // parameters
    while (within(0x20, 0x2F)) ++at;  // intermediates
    if (within(0x40, 0x7E)) ++at;     // the final byte
    return at;
  }
  if (!commandString) return at;
  for (; at < length; ++at) {
    if (u[at] == 0x07 || u[at] == 0x9C) return at + 1;  // BEL or the string terminator
    if (u[at] == 0x1B) return at + 1 < length && u[at + 1] == u'\\' ? at + 2 : at;
  }
  return at;
}

bool startsEscapeSequence(UChar32 c) {
  return c == 0x1B || c == 0x90 || c == 0x98 || c == 0x9B || c == 0x9D || c == 0x9E || c == 0x9F;
}

// The bytes worth reading for `maximumCharacters` characters: a character may
// carry combining marks, but not without end.
std::string_view outsideTextPrefix(std::string_view s, std::size_t maximumCharacters) {
  constexpr std::size_t kBytesPerCharacter = 32;
  const std::size_t limit = (maximumCharacters + 1) * kBytesPerCharacter;
  if (s.size() <= limit) return s;
  std::size_t end = limit;
  // Never cut inside a UTF-8 sequence.
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

}  // namespace

std::string PFStringByCleaningOutsideText(std::string_view s, std::size_t maximumCharacters) {
  // Most names are printable ASCII within the bound: nothing to remove and
  // one character a byte, so they are kept without a trip through ICU (a
  // device's names are cleaned at each of its reports).
  if (s.size() <= maximumCharacters &&
      std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c <= 0x7E; }))
    return std::string(s);
  const std::string_view prefix = outsideTextPrefix(s, maximumCharacters);
  const icu::UnicodeString u = pf_icu::fromUTF8(prefix);
  icu::UnicodeString cleaned;
  for (int32_t i = 0; i < u.length();) {
    const UChar32 c = u.char32At(i);
    const int32_t next = u.moveIndex32(i, 1);
    if (startsEscapeSequence(c)) {
      i = endOfEscapeSequence(u, i);
      continue;
    }
    if (isLineBreakOrTab(c)) {
      cleaned.append(UChar32(0x20));
    } else if (c == 0x200C || c == 0x200D) {
      const UChar32 before = cleaned.isEmpty() ? U_SENTINEL : cleaned.char32At(cleaned.length() - 1);
      const UChar32 after = next < u.length() ? u.char32At(next) : U_SENTINEL;
      if (keepsJoiner(c, before, after)) cleaned.append(c);
    } else if (!isHidden(c)) {
      cleaned.append(c);
    }
    i = next;
  }
  auto it = characterIterator(cleaned);
  int32_t end = 0;
  bool cut = prefix.size() < s.size();
  if (it) {
    end = it->first();
    for (std::size_t i = 0; i < maximumCharacters; ++i) {
      const int32_t next = it->next();
      if (next == icu::BreakIterator::DONE) break;
      end = next;
    }
    if (end < cleaned.length()) cut = true;
  } else {
    end = cleaned.length();
  }
  if (!cut) return pf_icu::toUTF8(cleaned);
  if (maximumCharacters == 0) return std::string();
  // The mark takes the place of the last character kept.
  if (it && end > 0) end = it->preceding(end);
  return pf_icu::toUTF8(cleaned.tempSubString(0, std::max<int32_t>(end, 0))) + "\xE2\x80\xA6";  // "…"
}
