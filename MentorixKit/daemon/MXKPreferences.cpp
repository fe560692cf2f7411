#include "MentorixKit/daemon/MXKPreferences.h"

#include "MentorixKit/core/MXK.h"
#include "MentorixKit/core/MXKPrimitives.h"
#include "MentorixKit/core/MXKUserDefaultsPrimitives.h"

bool MXKPreferences::showBooksInSampleData() const {
  if (!useSampleData()) return false;
  auto defaults = MXK::P()->userDefaults();
  if (!defaults) return false;
  return defaults->objectForKey("MXKLessonaryShouldShowBooksInSampleConfiguration").boolValue().value_or(false);
}
