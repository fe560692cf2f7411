/*
 * Turns name components into display text, either as a plain string in the chosen style or as a
 * string with the ranges of the given and family names. Both paths pick the written or phonetic
 * parts as source, trim them, and choose a separator from the script of that source. The order of
 * the parts comes from the written name, and from the locale when the script does not settle it.
 * The annotated form uses the medium layout whatever style_ says.
 */
#include "platform/foundation/PFPersonNameFormatter.h"

#include <vector>

#include <unicode/uscript.h>

#include "platform/foundation/PFICU.h"
#include "platform/foundation/PFStringServices.h"

namespace {

// A missing part and one of only whitespace both become "", so later code needs a single test for
// absence.
std::string part(const std::optional<std::string>& s) { return s ? PFStringByTrimmingWhitespaceAndNewlines(*s) : ""; }

// True when the text has letters and all of them are Han, kana or Hangul.
bool isEastAsian(const std::string& text) {
  icu::UnicodeString u = pf_icu::fromUTF8(text);
  bool any = false;
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    UErrorCode status = U_ZERO_ERROR;
    UScriptCode script = uscript_getScript(u.char32At(i), &status);
    // Spaces, digits, most punctuation and combining marks belong to no particular script, so they
    // neither qualify nor disqualify the text. Text made only of these, or empty text, returns
    // false.
    if (script == USCRIPT_COMMON || script == USCRIPT_INHERITED) continue;
    if (script != USCRIPT_HAN && script != USCRIPT_HIRAGANA && script != USCRIPT_KATAKANA &&
        script != USCRIPT_HANGUL)
      return false;
    any = true;
  }
  return any;
}

bool familyFirstLanguage(const std::string& language) {
  return language == "ja" || language == "zh" || language == "ko" || language == "hu" || language == "vi";
}

std::string join(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const auto& p : parts) {
    // Skipping empty parts avoids stray separators: "Dr.", "" and "Lee" joined with a space give
    // "Dr. Lee".
    if (p.empty()) continue;
    if (!out.empty()) out += separator;
    out += p;
  }
  return out;
}

std::string initial(const std::string& s, const PFLocale& locale) {
  return PFUppercaseString(PFPrefixGraphemes(s, 1), locale);
}

}  // namespace

PFPersonNameOrder PFPersonNameFormatter::nameOrderForComponents(const PFPersonNameComponents& c) const {
  std::string written = part(c.givenName) + part(c.familyName);
  // The script of the name outranks the locale: a name in Han characters is family first even
  // under an English locale. One letter of another script, in either part, hands the choice to the
  // language.
  if (isEastAsian(written)) return PFPersonNameOrder::FamilyNameFirst;
  PFLocale locale = locale_.value_or(PFLocale::current());
  return familyFirstLanguage(locale.languageCode()) ? PFPersonNameOrder::FamilyNameFirst
                                                    : PFPersonNameOrder::GivenNameFirst;
}

std::string PFPersonNameFormatter::stringFromPersonNameComponents(const PFPersonNameComponents& written) const {
  const PFPersonNameComponents* source = phonetic_ ? written.phoneticRepresentation() : &written;
  if (!source) return "";
  const PFLocale locale = locale_.value_or(PFLocale::current());
  // Uses `written` even when formatting the phonetic parts, so a Latin transcription of a Han name
  // keeps the family name first.
  const bool familyFirst = nameOrderForComponents(written) == PFPersonNameOrder::FamilyNameFirst;
  const std::string prefix = part(source->namePrefix), given = part(source->givenName),
                    middle = part(source->middleName), family = part(source->familyName),
                    suffix = part(source->nameSuffix), nickname = part(source->nickname);
  // Judged on the source being printed, unlike the order, so that same transcription still gets
  // spaces between its parts. Prefix and suffix have no say in it.
  const char* separator = isEastAsian(given + family + middle) ? "" : " ";

  switch (style_) {
    case PFPersonNameFormatterStyle::Short:
      if (!nickname.empty()) return nickname;
      if (familyFirst) return family.empty() ? given : family;
      // Short falls back to the other name when the preferred one is empty, as the line above does
      // for family-first names.
      return given.empty() ? family : given;
    case PFPersonNameFormatterStyle::Default:
    case PFPersonNameFormatterStyle::Medium:
      return familyFirst ? join({family, given}, separator) : join({given, family}, separator);
    case PFPersonNameFormatterStyle::Long:
      return familyFirst ? join({prefix, family, given, middle, suffix}, separator)
                         : join({prefix, given, middle, family, suffix}, separator);
    case PFPersonNameFormatterStyle::Abbreviated: {
      // The first grapheme, not the first byte, so an accented or composed letter stays whole. No
      // separator is used: "ann" and "lee" give "AL", or "LA" when the family name leads.
      std::string g = given.empty() ? "" : initial(given, locale);
      std::string f = family.empty() ? "" : initial(family, locale);
      return familyFirst ? f + g : g + f;
    }
  }
  return "";
}

PFPersonNameAnnotatedString PFPersonNameFormatter::annotatedStringFromPersonNameComponents(
    const PFPersonNameComponents& written) const {
  PFPersonNameAnnotatedString out;
  const PFPersonNameComponents* source = phonetic_ ? written.phoneticRepresentation() : &written;
  if (!source) return out;
  const std::string given = part(source->givenName), family = part(source->familyName);
  const char* separator = isEastAsian(given + family + part(source->middleName)) ? "" : " ";
  const bool familyFirst = nameOrderForComponents(written) == PFPersonNameOrder::FamilyNameFirst;
  // Joined as the medium style joins them, noting where each part went.
  auto append = [&](const std::string& text, std::optional<PFPersonNameAnnotatedString::Range>& range) {
    // An empty part leaves its range untouched and adds no separator.
    if (text.empty()) return;
    if (!out.string.empty()) out.string += separator;
    // Taken after the separator is added, and counted in bytes, not characters: "Ann Lee" gives 0
    // and 3 for the given name, 4 and 3 for the family name.
    range = PFPersonNameAnnotatedString::Range{out.string.size(), text.size()};
    out.string += text;
  };
  if (familyFirst) {
    append(family, out.familyNameRange);
    append(given, out.givenNameRange);
  } else {
    append(given, out.givenNameRange);
    append(family, out.familyNameRange);
  }
  return out;
}

std::string PFPersonNameFormatter::localizedStringFromPersonNameComponents(const PFPersonNameComponents& components,
                                                                           PFPersonNameFormatterStyle style,
                                                                           bool phonetic) {
  // Only the style and the phonetic flag are set on this temporary formatter; its locale stays as
  // constructed.
  PFPersonNameFormatter f;
  f.setStyle(style);
  f.setPhonetic(phonetic);
  return f.stringFromPersonNameComponents(components);
}
