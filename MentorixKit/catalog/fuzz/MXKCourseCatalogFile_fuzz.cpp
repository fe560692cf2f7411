// Feeds arbitrary bytes to the reader of the catalog store's files, as the
// daemon reads them at start. Whatever reads as a catalog must archive and
// read back again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/core/storage/MXKObjectArchiving.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static const PFAllowedClasses classes{"MXKCourseCatalog"};
  const PFData data(bytes, bytes + size);
  PFErrorRef error;
  PFValue value = MXKStoredValueFromArchivedData(data, classes, &error);
  // An archived nil reads as null without an error; a value never comes with one.
  if (!value.isNull() && error) std::abort();
  auto catalog = value.objectAs<MXKCourseCatalog>();
  if (!catalog) return 0;
  auto again = MXKArchivedDataForStoredValue(PFValue(catalog), &error);
  if (!again) std::abort();
  if (!MXKStoredValueFromArchivedData(again, classes, &error).objectAs<MXKCourseCatalog>()) std::abort();
  return 0;
}
