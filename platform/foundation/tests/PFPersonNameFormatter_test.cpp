/*
 * Checks how name components are ordered, spaced and shortened for a locale and a style, and how
 * their pronunciation is formatted instead when asked for. Table rows each get a fresh formatter,
 * so no locale or style carries over from one row to the next. The script of a name can outweigh
 * the locale: a name written wholly in East Asian characters puts the family name first even under
 * en_US. The last test checks where the two names lie within the formatted text.
 */
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/PFPersonNameFormatter.h"

namespace {

using NameStyle = PFPersonNameFormatterStyle;

// A null pointer leaves the component unset, while an empty or blank string sets it. The tables
// use both, since neither may leave stray spaces in the result.
PFPersonNameComponents name(const char* given, const char* family) {
  PFPersonNameComponents c;
  if (given) c.givenName = given;
  if (family) c.familyName = family;
  return c;
}

// Fills in everything but the nickname, so that the Short style can be tried without one and then,
// on a copy, with one.
PFPersonNameComponents fullName() {
  PFPersonNameComponents c = name("Corvin", "Dapplewick");
  c.namePrefix = "Dr.";
  c.middleName = "Ives";
  c.nameSuffix = "Jr.";
  return c;
}

}  // namespace

TEST(PFPersonNameFormatter, StylesInGivenAndFamilyFirstLocales) {
  PFPersonNameComponents withNickname = fullName();
  withNickname.nickname = "Corv";
  struct Case {
    const char* locale;
    PFPersonNameComponents components;
    NameStyle style;
    const char* want;
  };
  // Short takes the nickname if there is one, then the given name, then the family name; under
  // ja_JP it takes the family name even though a given name exists. Abbreviated joins first
  // letters in display order and capitalizes them, so "émeline varrot" gives "ÉV". Default gives
  // the same as Medium. Blank components count as missing and the others are trimmed: "  " with
  // "Dapplewick " gives "Dapplewick".
  const Case cases[] = {
      {"en_US", fullName(), NameStyle::Short, "Corvin"},
      {"en_US", withNickname, NameStyle::Short, "Corv"},
      {"en_US", fullName(), NameStyle::Medium, "Corvin Dapplewick"},
      {"en_US", fullName(), NameStyle::Default, "Corvin Dapplewick"},
      {"en_US", fullName(), NameStyle::Long, "Dr. Corvin Ives Dapplewick Jr."},
      {"en_US", fullName(), NameStyle::Abbreviated, "CD"},
      {"en_US", name("émeline", "varrot"), NameStyle::Abbreviated, "ÉV"},
      {"en_US", name(nullptr, "Dapplewick"), NameStyle::Medium, "Dapplewick"},
      {"en_US", name(nullptr, "Dapplewick"), NameStyle::Short, "Dapplewick"},
      {"en_US", name("  ", "Dapplewick "), NameStyle::Long, "Dapplewick"},
      {"en_US", name(nullptr, nullptr), NameStyle::Long, ""},
      {"en_US", name(nullptr, nullptr), NameStyle::Abbreviated, ""},
      // Family name first, with spaces for Latin script.
      {"hu_HU", name("Zsolt", "Kardosvári"), NameStyle::Medium, "Kardosvári Zsolt"},
      {"hu_HU", name("Zsolt", "Kardosvári"), NameStyle::Abbreviated, "KZ"},
      {"vi_VN", name("Thao", "Dinhvu"), NameStyle::Long, "Dinhvu Thao"},
      {"ja_JP", name("Kenta", "Moriyashi"), NameStyle::Short, "Moriyashi"},
      // East Asian scripts: family first without a space, whatever the locale.
      {"ja_JP", name("晴斗", "森橋"), NameStyle::Medium, "森橋晴斗"},
      {"en_US", name("思远", "柯"), NameStyle::Medium, "柯思远"},
      {"ko_KR", name("서윤", "탁"), NameStyle::Long, "탁서윤"},
      {"en_US", name("思远", "柯"), NameStyle::Abbreviated, "柯思"},
  };
  for (const auto& c : cases) {
    PFPersonNameFormatter f;
    f.setLocale(PFLocale(c.locale));
    f.setStyle(c.style);
    EXPECT_EQ(f.stringFromPersonNameComponents(c.components), c.want) << c.locale << " " << static_cast<int>(c.style);
  }
}

TEST(PFPersonNameFormatter, NameOrder) {
  struct Case {
    const char* locale;
    PFPersonNameComponents components;
    PFPersonNameOrder want;
  };
  // Latin names follow the locale, so "Yuan Ke" is family first under zh_CN. The script overrides
  // the locale only when both names are East Asian.
  const Case cases[] = {
      {"en_US", name("Corvin", "Dapplewick"), PFPersonNameOrder::GivenNameFirst},
      {"de_DE", name("Liesl", "Vorkamp"), PFPersonNameOrder::GivenNameFirst},
      {"zh_CN", name("Yuan", "Ke"), PFPersonNameOrder::FamilyNameFirst},
      {"hu_HU", name("Zsolt", "Kardosvári"), PFPersonNameOrder::FamilyNameFirst},
      {"en_US", name("晴斗", "森橋"), PFPersonNameOrder::FamilyNameFirst},
      {"en_US", name("Corvin", "森橋"), PFPersonNameOrder::GivenNameFirst},  // mixed scripts: the locale decides
  };
  for (const auto& c : cases) {
    PFPersonNameFormatter f;
    f.setLocale(PFLocale(c.locale));
    EXPECT_EQ(f.nameOrderForComponents(c.components), c.want) << c.locale;
  }
}

TEST(PFPersonNameFormatter, PhoneticOptionFormatsThePronunciationInTheWrittenOrder) {
  // The static formatting function takes no locale argument, so the current locale is set for the
  // length of this test.
  PFScopedLocale locale("en_US");
  PFPersonNameComponents c = name("晴斗", "森橋");
  c.mutablePhoneticRepresentation().givenName = "はると";
  c.mutablePhoneticRepresentation().familyName = "もりはし";
  // The order comes from the written name. That one is East Asian and so family first, which puts
  // もりはし before はると, without a space, even under en_US.
  EXPECT_EQ(PFPersonNameFormatter::localizedStringFromPersonNameComponents(c, NameStyle::Long, true), "もりはしはると");

  PFPersonNameComponents latin = name("Caoimhre", "Dunleary");
  // Only the given name gets a pronunciation. The missing family part is not filled in from the
  // written name, so the result is "Keevra" alone, and a name with no pronunciation at all gives
  // an empty string.
  latin.mutablePhoneticRepresentation().givenName = "Keevra";
  EXPECT_EQ(PFPersonNameFormatter::localizedStringFromPersonNameComponents(latin, NameStyle::Long, true), "Keevra");
  EXPECT_EQ(PFPersonNameFormatter::localizedStringFromPersonNameComponents(name("A", "B"), NameStyle::Long, true), "");

  // Copies are deep: changing a copy's pronunciation leaves the original alone.
  PFPersonNameComponents copy = latin;
  copy.mutablePhoneticRepresentation().givenName = "Other";
  EXPECT_EQ(*latin.phoneticRepresentation()->givenName, "Keevra");
  // Equality takes the pronunciation into account: the written names are still the same here, and
  // setting the pronunciation back makes the two equal again.
  EXPECT_FALSE(copy == latin);
  copy.mutablePhoneticRepresentation().givenName = "Keevra";
  EXPECT_TRUE(copy == latin);
}

TEST(PFPersonNameFormatter, TheAnnotatedFormSaysWhereTheGivenAndFamilyNameLie) {
  struct Case {
    const char* locale;
    PFPersonNameComponents components;
    std::string text;
    // Start and length in UTF-8 bytes, not characters. "Zoë" takes 4 bytes, so after the space
    // "Ångström" starts at 5 and takes 10 for its eight letters. In "森橋晴斗" each character takes 3,
    // which puts the given name at 6 with length 6. A component that is empty has no range at all.
    std::optional<std::pair<std::size_t, std::size_t>> given, family;
  };
  const std::vector<Case> cases = {
      {"en_US", name("Ada", "Lovelace"), "Ada Lovelace", {{0, 3}}, {{4, 8}}},
      {"en_US", name("  Zoë ", "Ångström"), "Zoë Ångström", {{0, 4}}, {{5, 10}}},
      {"en_US", name("Ada", ""), "Ada", {{0, 3}}, std::nullopt},
      {"en_US", name("", "Byron"), "Byron", std::nullopt, {{0, 5}}},
      {"hu_HU", name("Ada", "Lovelace"), "Lovelace Ada", {{9, 3}}, {{0, 8}}},
      {"en_US", name("晴斗", "森橋"), "森橋晴斗", {{6, 6}}, {{0, 6}}},
  };
  for (const auto& c : cases) {
    PFPersonNameFormatter f;
    f.setLocale(PFLocale(c.locale));
    f.setStyle(NameStyle::Abbreviated);  // the annotated form is always the medium one
    const PFPersonNameAnnotatedString annotated = f.annotatedStringFromPersonNameComponents(c.components);
    EXPECT_EQ(annotated.string, c.text);
    // Converts a range to the pair type used in the table and keeps a missing range distinct from
    // one of length zero.
    auto pair = [](const std::optional<PFPersonNameAnnotatedString::Range>& r) {
      return r ? std::optional(std::make_pair(r->location, r->length)) : std::nullopt;
    };
    EXPECT_EQ(pair(annotated.givenNameRange), c.given) << c.text;
    EXPECT_EQ(pair(annotated.familyNameRange), c.family) << c.text;
  }
}
