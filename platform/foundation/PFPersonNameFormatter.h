#pragma once
// Person names as text in the locale's order. Family-first order is used
// for locales whose language writes the family name first (ja, zh, ko, hu,
// vi) and for names written in Han, kana or Hangul whatever the locale;
// names of those scripts are joined without spaces.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/foundation/PFLocale.h"
#include "platform/foundation/PFPersonNameComponents.h"

// Raw values follow the platform's numbering.
enum class PFPersonNameFormatterStyle {
  Default = 0,      // as Medium
  Short = 1,        // the nickname, else the name a person is addressed by
  Medium = 2,       // given and family name
  Long = 3,         // every part: prefix, given, middle, family, suffix
  Abbreviated = 4,  // initials ("JA")
};

enum class PFPersonNameOrder {
  GivenNameFirst = 1,
  FamilyNameFirst = 2,
};

// The given and family name of the default (medium) style with where each
// lies in the text, in bytes; an empty or missing part has no range.
struct PFPersonNameAnnotatedString {
  struct Range {
    std::size_t location = 0;
    std::size_t length = 0;
  };
  std::string string;
  std::optional<Range> givenNameRange;
  std::optional<Range> familyNameRange;
};

class PFPersonNameFormatter {
 public:
  PFPersonNameFormatterStyle style() const { return style_; }
  void setStyle(PFPersonNameFormatterStyle style) { style_ = style; }
  // Formats the phonetic representation instead (empty text when it has none);
  // the order still follows the written name.
  bool isPhonetic() const { return phonetic_; }
  void setPhonetic(bool phonetic) { phonetic_ = phonetic; }
  // The current locale (read at each use) when unset.
  std::optional<PFLocale> locale() const { return locale_; }
  void setLocale(std::optional<PFLocale> locale) { locale_ = std::move(locale); }

  // Empty parts are skipped; empty text when nothing is left.
  std::string stringFromPersonNameComponents(const PFPersonNameComponents& components) const;
  // The medium style's text (whatever the style set) with the runs of the
  // given and family name.
  PFPersonNameAnnotatedString annotatedStringFromPersonNameComponents(const PFPersonNameComponents& components) const;
  PFPersonNameOrder nameOrderForComponents(const PFPersonNameComponents& components) const;

  static std::string localizedStringFromPersonNameComponents(const PFPersonNameComponents& components,
                                                             PFPersonNameFormatterStyle style, bool phonetic = false);

 private:
  PFPersonNameFormatterStyle style_ = PFPersonNameFormatterStyle::Default;
  bool phonetic_ = false;
  std::optional<PFLocale> locale_;
};
