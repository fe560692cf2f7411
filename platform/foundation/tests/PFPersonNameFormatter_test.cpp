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
  PFPersonNameComponents c = name("John", "Appleseed");
  c.namePrefix = "Dr.";
  c.middleName = "Ian";
  c.nameSuffix = "Jr.";
  return c;
}

}  // namespace

TEST(PFPersonNameFormatter, StylesInGivenAndFamilyFirstLocales) {
  PFPersonNameComponents withNickname = fullName();
  withNickname.nickname = "Johnny";
  struct Case {
    const char* locale;
    PFPersonNameComponents components;
    Style style;
    const char* want;
  };
  const Case cases[] = {
      {"en_US", fullName(), Style::Short, "John"},
      {"en_US", withNickname, Style::Short, "Johnny"},
      {"en_US", fullName(), Style::Medium, "John Appleseed"},
      {"en_US", fullName(), Style::Default, "John Appleseed"},
      {"en_US", fullName(), Style::Long, "Dr. John Ian Appleseed Jr."},
      {"en_US", fullName(), Style::Abbreviated, "JA"},
      {"en_US", name("élodie", "durand"), Style::Abbreviated, "ÉD"},
      {"en_US", name(nullptr, "Appleseed"), Style::Medium, "Appleseed"},
      {"en_US", name(nullptr, "Appleseed"), Style::Short, "Appleseed"},
      {"en_US", name("  ", "Appleseed "), Style::Long, "Appleseed"},
      {"en_US", name(nullptr, nullptr), Style::Long, ""},
      {"en_US", name(nullptr, nullptr), Style::Abbreviated, ""},
      // Family name first, with spaces for Latin script.
      {"hu_HU", name("Ferenc", "Molnár"), Style::Medium, "Molnár Ferenc"},
      {"hu_HU", name("Ferenc", "Molnár"), Style::Abbreviated, "MF"},
      {"vi_VN", name("Lan", "Nguyen"), Style::Long, "Nguyen Lan"},
      {"ja_JP", name("Taro", "Yamada"), Style::Short, "Yamada"},
      // East Asian scripts: family first without a space, whatever the locale.
      {"ja_JP", name("太郎", "山田"), Style::Medium, "山田太郎"},
      {"en_US", name("小明", "王"), Style::Medium, "王小明"},
      {"ko_KR", name("민준", "김"), Style::Long, "김민준"},
      {"en_US", name("小明", "王"), Style::Abbreviated, "王小"},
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
      {"en_US", name("John", "Appleseed"), PFPersonNameOrder::GivenNameFirst},
      {"de_DE", name("Anna", "Schmidt"), PFPersonNameOrder::GivenNameFirst},
      {"zh_CN", name("Ming", "Wang"), PFPersonNameOrder::FamilyNameFirst},
      {"hu_HU", name("Ferenc", "Molnár"), PFPersonNameOrder::FamilyNameFirst},
      {"en_US", name("太郎", "山田"), PFPersonNameOrder::FamilyNameFirst},
      {"en_US", name("John", "山田"), PFPersonNameOrder::GivenNameFirst},  // mixed scripts: the locale decides
  };
  for (const auto& c : cases) {
    PFPersonNameFormatter f;
    f.setLocale(PFLocale(c.locale));
    EXPECT_EQ(f.nameOrderForComponents(c.components), c.want) << c.locale;
  }
}

TEST(PFPersonNameFormatter, PhoneticOptionFormatsThePronunciationInTheWrittenOrder) {
  PFScopedLocale locale("en_US");
  PFPersonNameComponents c = name("太郎", "山田");
  c.mutablePhoneticRepresentation().givenName = "たろう";
  c.mutablePhoneticRepresentation().familyName = "やまだ";
  EXPECT_EQ(PFPersonNameFormatter::localizedStringFromPersonNameComponents(c, Style::Long, true), "やまだたろう");

  PFPersonNameComponents latin = name("Siobhan", "Walsh");
  latin.mutablePhoneticRepresentation().givenName = "Shivawn";
  EXPECT_EQ(PFPersonNameFormatter::localizedStringFromPersonNameComponents(latin, Style::Long, true), "Shivawn");
  EXPECT_EQ(PFPersonNameFormatter::localizedStringFromPersonNameComponents(name("A", "B"), Style::Long, true), "");

  // Copies are deep: changing a copy's pronunciation leaves the original alone.
  PFPersonNameComponents copy = latin;
  copy.mutablePhoneticRepresentation().givenName = "Other";
  EXPECT_EQ(*latin.phoneticRepresentation()->givenName, "Shivawn");
  EXPECT_FALSE(copy == latin);
  copy.mutablePhoneticRepresentation().givenName = "Shivawn";
  EXPECT_TRUE(copy == latin);
}
