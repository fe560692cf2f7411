#include <gtest/gtest.h>

#include "platform/foundation/PFPersonNameFormatter.h"

namespace {

using Style = PFPersonNameFormatterStyle;

PFPersonNameComponents name(const char* given, const char* family) {
  PFPersonNameComponents c;
  if (given) c.givenName = given;
  if (family) c.familyName = family;
  return c;
}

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
    Style style;
    const char* want;
  };
  const Case cases[] = {
      {"en_US", fullName(), Style::Short, "Corvin"},
      {"en_US", withNickname, Style::Short, "Corv"},
      {"en_US", fullName(), Style::Medium, "Corvin Dapplewick"},
      {"en_US", fullName(), Style::Default, "Corvin Dapplewick"},
      {"en_US", fullName(), Style::Long, "Dr. Corvin Ives Dapplewick Jr."},
      {"en_US", fullName(), Style::Abbreviated, "CD"},
      {"en_US", name("émeline", "varrot"), Style::Abbreviated, "ÉV"},
      {"en_US", name(nullptr, "Dapplewick"), Style::Medium, "Dapplewick"},
      {"en_US", name(nullptr, "Dapplewick"), Style::Short, "Dapplewick"},
      {"en_US", name("  ", "Dapplewick "), Style::Long, "Dapplewick"},
      {"en_US", name(nullptr, nullptr), Style::Long, ""},
      {"en_US", name(nullptr, nullptr), Style::Abbreviated, ""},
      // Family name first, with spaces for Latin script.
      {"hu_HU", name("Zsolt", "Kardosvári"), Style::Medium, "Kardosvári Zsolt"},
      {"hu_HU", name("Zsolt", "Kardosvári"), Style::Abbreviated, "KZ"},
      {"vi_VN", name("Thao", "Dinhvu"), Style::Long, "Dinhvu Thao"},
      {"ja_JP", name("Kenta", "Moriyashi"), Style::Short, "Moriyashi"},
      // East Asian scripts: family first without a space, whatever the locale.
      {"ja_JP", name("晴斗", "森橋"), Style::Medium, "森橋晴斗"},
      {"en_US", name("思远", "柯"), Style::Medium, "柯思远"},
      {"ko_KR", name("서윤", "탁"), Style::Long, "탁서윤"},
      {"en_US", name("思远", "柯"), Style::Abbreviated, "柯思"},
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
  PFScopedLocale locale("en_US");
  PFPersonNameComponents c = name("晴斗", "森橋");
  c.mutablePhoneticRepresentation().givenName = "はると";
  c.mutablePhoneticRepresentation().familyName = "もりはし";
  EXPECT_EQ(PFPersonNameFormatter::localizedStringFromPersonNameComponents(c, Style::Long, true), "もりはしはると");

  PFPersonNameComponents latin = name("Caoimhre", "Dunleary");
  latin.mutablePhoneticRepresentation().givenName = "Keevra";
  EXPECT_EQ(PFPersonNameFormatter::localizedStringFromPersonNameComponents(latin, Style::Long, true), "Keevra");
  EXPECT_EQ(PFPersonNameFormatter::localizedStringFromPersonNameComponents(name("A", "B"), Style::Long, true), "");

  // Copies are deep: changing a copy's pronunciation leaves the original alone.
  PFPersonNameComponents copy = latin;
  copy.mutablePhoneticRepresentation().givenName = "Other";
  EXPECT_EQ(*latin.phoneticRepresentation()->givenName, "Keevra");
  EXPECT_FALSE(copy == latin);
  copy.mutablePhoneticRepresentation().givenName = "Keevra";
  EXPECT_TRUE(copy == latin);
}
