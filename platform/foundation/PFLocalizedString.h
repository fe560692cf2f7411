#pragma once
// Localized texts from compiled-in tables (English). Each library registers
// the entries it uses from its own .cpp, by table name ("Localizable",
// "Plural", "ActionTitles", ...): either with PF_LOCALIZED_TABLE /
// PF_LOCALIZED_PLURALS at namespace scope in a .cpp that the library's code
// needs anyway (so a static link keeps it), or by calling
// PFRegisterLocalizedStrings / PFRegisterLocalizedPlurals from a set-up
// function. Registering a key again replaces its text. Safe from any thread.
//
// A plural entry holds the forms of one format text by ICU plural category
// ("zero", "one", "two", "few", "many", "other"); "other" is the fallback.
// A key may have a plain text, plural forms, or both.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/PFObject.h"  // PF_CONCAT

struct PFLocalizedEntry {
  std::string key;
  std::string text;
};

struct PFLocalizedPluralEntry {
  std::string key;
  // (category, form) pairs, such as {"one", "%lu student"}, {"other", "%lu students"}.
  std::vector<std::pair<std::string, std::string>> forms;
};

void PFRegisterLocalizedStrings(std::string_view table, std::initializer_list<PFLocalizedEntry> entries);
void PFRegisterLocalizedPlurals(std::string_view table, std::initializer_list<PFLocalizedPluralEntry> entries);

// The text of `key` in `table`. A missing key gives `value`, or the key itself
// when `value` is empty; nothing is logged. A key with only plural forms gives
// its "other" form.
std::string PFLocalizedString(std::string_view key, std::string_view table = "Localizable",
                              std::string_view value = {});

// The same lookup with a translator comment, which takes no part in it.
inline std::string PFLocalizedStringFromTable(std::string_view key, std::string_view table,
                                              std::string_view /*comment*/) {
  return PFLocalizedString(key, table);
}

// The form of `key` for `count` under the current locale's plural rules, to be
// filled in with PFFormat by the caller. A "zero" form, when the entry has
// one, is used for a count of 0 in every language. A missing category falls
// back to "other", then to the key's plain text, then to the key itself.
std::string PFLocalizedPluralString(std::string_view key, double count, std::string_view table = "Localizable");

// The ICU plural category ("one", "few", ...) of `count` in the current locale.
std::string PFPluralCategory(double count);

namespace pf_detail {
struct LocalizedTableRegistration {
  LocalizedTableRegistration(std::string_view table, std::initializer_list<PFLocalizedEntry> entries) {
    PFRegisterLocalizedStrings(table, entries);
  }
  LocalizedTableRegistration(std::string_view table, std::initializer_list<PFLocalizedPluralEntry> entries) {
    PFRegisterLocalizedPlurals(table, entries);
  }
};
}  // namespace pf_detail

// PF_LOCALIZED_TABLE("Localizable", {{"Lock", "Lock"}, {", ", ", "}});
#define PF_LOCALIZED_TABLE(table, ...)                                                                    \
  static ::pf_detail::LocalizedTableRegistration PF_CONCAT(pf_localized_table_, __COUNTER__)(                \
      table, std::initializer_list<PFLocalizedEntry> __VA_ARGS__)

// PF_LOCALIZED_PLURALS("Localizable", {{"%lu students", {{"one", "%lu student"}, {"other", "%lu students"}}}});
#define PF_LOCALIZED_PLURALS(table, ...)                                                                  \
  static ::pf_detail::LocalizedTableRegistration PF_CONCAT(pf_localized_plurals_, __COUNTER__)(              \
      table, std::initializer_list<PFLocalizedPluralEntry> __VA_ARGS__)
