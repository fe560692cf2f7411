/*
 * Registers the library's English strings and plural forms under the table name "Localizable" and
 * looks texts up there. The lookups must use that same table name and the exact keys registered
 * below.
 */
#include "MentorixKit/core/setup/MXKLocalizedStrings.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLocalizedString.h"

namespace {
// Must match the key in the plural table below character for character, or the lookup misses its
// forms.
constexpr const char* kStudentCountKey = "%lu students";
}

PF_LOCALIZED_TABLE("Localizable", {
                                      {"Your Slatex is not connected to the Internet.",
                                       "Your Slatex is not connected to the Internet."},
                                      {"Your Deskon is not connected to the Internet.",
                                       "Your Deskon is not connected to the Internet."},
                                  });
PF_LOCALIZED_PLURALS("Localizable", {{"%lu students", {{"one", "%lu student"}, {"other", "%lu students"}}}});

std::string MXKBridgedLocalizedString(std::string_view key) { return PFLocalizedString(key, "Localizable", ""); }

std::string MXKStringFromStudentCount(unsigned long count) {
  // The count is used twice: as a double to choose the form, and unchanged to fill in %lu. So 1
  // picks "one" and gives "1 student", while 5 picks "other" and gives "5 students".
  return PFFormat(PFLocalizedPluralString(kStudentCountKey, static_cast<double>(count), "Localizable"), count);
}

void __MXKBadLocalizedString(std::string_view text) { PFFatal(PFFormat("Bad localized string: %@", text)); }
