#include "MentorixKit/core/storage/MXKObjectArchiving.h"

#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"

std::optional<PFData> MXKArchivedDataForStoredValue(const PFValue& value, PFErrorRef* error) {
  return PFKeyedArchiver::archivedDataWithRootObject(value, error);
}

PFValue MXKStoredValueFromArchivedData(const std::optional<PFData>& data, const PFAllowedClasses& classes,
                                       PFErrorRef* error) {
  if (!data) return PFValue();
  auto value = PFKeyedUnarchiver::unarchiveValueOfClasses(classes, *data, error);
  return value ? *value : PFValue();
}
