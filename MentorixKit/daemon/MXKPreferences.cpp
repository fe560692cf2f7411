/*
 * Answers typed questions from the user defaults, read again on each call, so a changed key counts
 * from the next call on. The expiry and certificate switches pass through isInternal first, which
 * itself obeys a key that can only turn internal behaviour off. A missing defaults store reads as
 * NO throughout.
 */
#include "MentorixKit/daemon/MXKPreferences.h"

#include "MentorixKit/core/MXK.h"
#include "MentorixKit/core/MXKPrimitives.h"
#include "MentorixKit/core/MXKOSVariantPrimitives.h"
#include "MentorixKit/core/MXKUserDefaultsPrimitives.h"

#include <algorithm>
#include <cctype>

namespace {
PFValue defaultsValue(std::string_view key) {
  auto defaults = MXK::P()->userDefaults();
  return defaults ? defaults->objectForKey(key) : PFValue();
}
// Only the stored text is lowered, so word has to be given in lower case.
bool strategyIs(std::string_view word) {
  const std::string* strategy = defaultsValue("CERTIFICATE").stringValue();
  return strategy && strategy->size() == word.size() &&
         std::equal(strategy->begin(), strategy->end(), word.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}
}  // namespace

bool MXKPreferences::showBooksInSampleData() const {
  if (!useSampleData()) return false;
  auto defaults = MXK::P()->userDefaults();
  if (!defaults) return false;
  return defaults->objectForKey("MXKLessonaryShouldShowBooksInSampleConfiguration").boolValue().value_or(false);
}

bool MXKPreferences::isInternal() const {
  // The override is read first and wins even on an internal system; a missing variant object
  // counts as external.
  if (defaultsValue("LessonaryTreatAsExternalBuild").boolValue().value_or(false)) return false;
  auto variant = MXK::P()->OSVariant();
  return variant && variant->isSubsystemInternal("com.vorel.MentorixKit");
}

bool MXKPreferences::expireAllCourses() const {
  return isInternal() && defaultsValue("ExpireAllCourses").boolValue().value_or(false);
}

bool MXKPreferences::expireAllStudents() const {
  return isInternal() && defaultsValue("ExpireAllStudents").boolValue().value_or(false);
}

bool MXKPreferences::expireMentorixIdentity() const { return isInternal() && strategyIs("expire"); }

bool MXKPreferences::forceStageMentorixIdentity() const { return isInternal() && strategyIs("stage"); }
