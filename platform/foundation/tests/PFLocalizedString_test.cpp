/*
 * Registers small text tables and plural forms, then checks what lookups return for them, how the
 * locale picks a plural form, and how locale identifiers are parsed and chosen. A plural lookup
 * only returns a format; putting the count into it is a separate PFFormat step. The current locale
 * comes from environment variables unless a scoped override is alive. Both kinds of change are
 * undone by destructors, so one case cannot leak into the next.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLocale.h"
#include "platform/foundation/PFLocalizedString.h"

namespace {

PF_LOCALIZED_TABLE("TestLocalizable", {
    {"Lock", "Lock Screen"},
    {", ", ", "},
    {"Selection", "Selected Student"},
});

PF_LOCALIZED_TABLE("TestPlural", {
    {"Selection", "Selected Students"},
});

// These forms go into the same table name as the plain texts above. The star in the "other" form
// of "%lu files" tells it apart from "few", which otherwise reads the same: without it, a wrong
// choice between the two would go unseen.
PF_LOCALIZED_PLURALS("TestLocalizable", {
    {"%lu students", {{"one", "%lu student"}, {"other", "%lu students"}}},
    {"%lu files", {{"one", "%lu файл"}, {"few", "%lu файла"}, {"many", "%lu файлов"}, {"other", "%lu файла*"}}},
    {"%lu items", {{"zero", "No items"}, {"one", "%lu item"}, {"other", "%lu items"}}},
    {"%lu only-other", {{"other", "%lu things"}}},
});

}  // namespace

TEST(PFLocalizedString, LooksUpTablesAndFallsBackToValueThenKey) {
  EXPECT_EQ(PFLocalizedString("Lock", "TestLocalizable"), "Lock Screen");
  // The third argument here is a translator's note and is not returned as text, unlike the third
  // argument of PFLocalizedString, which comes back when the key is missing.
  EXPECT_EQ(PFLocalizedStringFromTable("Lock", "TestLocalizable", "comment is not a fallback"), "Lock Screen");
  // The same key differs by table.
  EXPECT_EQ(PFLocalizedString("Selection", "TestLocalizable"), "Selected Student");
  EXPECT_EQ(PFLocalizedString("Selection", "TestPlural"), "Selected Students");
  // Missing key: the given value, else the key; a missing table behaves alike.
  EXPECT_EQ(PFLocalizedString("No such key", "TestLocalizable"), "No such key");
  EXPECT_EQ(PFLocalizedString("No such key", "TestLocalizable", "Fallback"), "Fallback");
  EXPECT_EQ(PFLocalizedString("Lock", "NoSuchTable"), "Lock");
  EXPECT_EQ(PFLocalizedStringFromTable("Missing", "TestLocalizable", "translator note"), "Missing");
  // A key with only plural forms reads as its "other" form.
  EXPECT_EQ(PFLocalizedString("%lu students", "TestLocalizable"), "%lu students");
}

TEST(PFLocalizedString, LaterRegistrationReplacesText) {
  PFRegisterLocalizedStrings("TestReplace", {{"Title", "Old"}});
  PFRegisterLocalizedStrings("TestReplace", {{"Title", "New"}, {"Other", "Other text"}});
  EXPECT_EQ(PFLocalizedString("Title", "TestReplace"), "New");
  EXPECT_EQ(PFLocalizedString("Other", "TestReplace"), "Other text");
}

TEST(PFLocalizedString, PluralFormsFollowTheLocalesRules) {
  struct Case {
    const char* locale;
    const char* key;
    double count;
    const char* want;
  };
  const Case cases[] = {
      {"en_US", "%lu students", 1, "1 student"},
      {"en_US", "%lu students", 0, "0 students"},
      {"en_US", "%lu students", 2, "2 students"},
      {"en_US", "%lu students", 21, "21 students"},
      // Russian: one for 1, 21; few for 2-4, 22; many for 5-20, 11, 0.
      {"ru_RU", "%lu files", 1, "1 файл"},
      {"ru_RU", "%lu files", 21, "21 файл"},
      {"ru_RU", "%lu files", 3, "3 файла"},
      {"ru_RU", "%lu files", 22, "22 файла"},
      {"ru_RU", "%lu files", 5, "5 файлов"},
      {"ru_RU", "%lu files", 11, "11 файлов"},
      {"ru_RU", "%lu files", 0, "0 файлов"},
      // English has no "few": 3 uses "other", never Russian's form.
      {"en_US", "%lu files", 3, "3 файла*"},
      // Japanese has only "other".
      {"ja_JP", "%lu students", 1, "1 students"},
      // An explicit zero form wins for 0 in any language.
      {"en_US", "%lu items", 0, "No items"},
      {"en_US", "%lu items", 1, "1 item"},
      // A missing category falls back to "other".
      {"en_US", "%lu only-other", 1, "1 things"},
  };
  for (const auto& c : cases) {
    PFScopedLocale locale(c.locale);
    // The count is used twice: as a double it chooses the form, then as the unsigned long that %lu
    // expects it fills it in. For ru_RU and 22 the form is "%lu файла", giving "22 файла". "No
    // items" has no placeholder, so its argument goes unused.
    std::string form = PFLocalizedPluralString(c.key, c.count, "TestLocalizable");
    EXPECT_EQ(PFFormat(form, static_cast<unsigned long>(c.count)), c.want) << c.locale << " " << c.count;
  }
}

TEST(PFLocalizedString, PluralOfMissingOrPlainKeys) {
  PFScopedLocale locale("en_US");
  EXPECT_EQ(PFLocalizedPluralString("%lu lessons", 3, "TestLocalizable"), "%lu lessons");
  EXPECT_EQ(PFLocalizedPluralString("Lock", 3, "TestLocalizable"), "Lock Screen");
}

TEST(PFLocale, ParsesIdentifiers) {
  struct Case {
    const char* input;
    const char* identifier;
    const char* language;
    const char* region;
  };
  // The codeset after a dot and the modifier after an at sign are dropped, and a hyphen becomes an
  // underscore. In "zh_Hans_CN" the middle part is a script, so the region is not simply the
  // second part.
  const Case cases[] = {
      {"en_US", "en_US", "en", "US"},
      {"ru_RU.UTF-8", "ru_RU", "ru", "RU"},
      {"de_DE@euro", "de_DE", "de", "DE"},
      {"en-GB", "en_GB", "en", "GB"},
      {"ja", "ja", "ja", ""},
      {"zh_Hans_CN", "zh_Hans_CN", "zh", "CN"},
  };
  for (const auto& c : cases) {
    PFLocale l(c.input);
    EXPECT_EQ(l.identifier(), c.identifier) << c.input;
    EXPECT_EQ(l.languageCode(), c.language) << c.input;
    EXPECT_EQ(l.regionCode(), c.region) << c.input;
  }
  EXPECT_EQ(PFLocale("zh_Hans_CN").scriptCode(), "Hans");
}

namespace {
// Sets or clears environment variables for its life.
class ScopedEnv {
 public:
  ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> vars) {
    // The old value is copied into a string before the variable changes, since the pointer from
    // getenv may not outlive setenv. An unset variable is saved as nullopt, which keeps it
    // distinct from an empty one.
    for (auto [name, value] : vars) {
      const char* old = std::getenv(name);
      saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
      if (value) setenv(name, value, 1);
      else unsetenv(name);
    }
  }
  // Values go back in the order listed, so a name must be listed only once: a second entry would
  // have saved, and would restore, what the first had set.
  ~ScopedEnv() {
    for (auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
}  // namespace

TEST(PFLocale, CurrentComesFromEnvironmentUnlessOverridden) {
  struct Case {
    const char *lcAll, *lcMessages, *lang, *want;
  };
  // LC_MESSAGES beats LANG, and LC_ALL beats both. With nothing set, and in the rows holding just
  // "C", "C.UTF-8", "POSIX" or an empty value, the result is "en_US".
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "en_US"},
      {nullptr, nullptr, "fr_FR.UTF-8", "fr_FR"},
      {nullptr, "de_DE.UTF-8", "fr_FR.UTF-8", "de_DE"},
      {"pl_PL.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "pl_PL"},
      {"C", nullptr, "C.UTF-8", "en_US"},
      {"", nullptr, "POSIX", "en_US"},
  };
  for (const auto& c : cases) {
    ScopedEnv env({{"LC_ALL", c.lcAll}, {"LC_MESSAGES", c.lcMessages}, {"LANG", c.lang}});
    EXPECT_EQ(PFLocale::current().identifier(), c.want);
    {
      PFScopedLocale scoped("ru_RU");
      EXPECT_EQ(PFLocale::current().identifier(), "ru_RU");
      {
        PFScopedLocale inner("ja_JP");
        EXPECT_EQ(PFLocale::current().identifier(), "ja_JP");
      }
      EXPECT_EQ(PFLocale::current().identifier(), "ru_RU");
    }
    EXPECT_EQ(PFLocale::current().identifier(), c.want);
  }
}
