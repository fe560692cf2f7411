// Feeds arbitrary bytes, read as a property list, to the reader of an
// education configuration-profile payload. It must answer a catalog or an
// error, and a catalog it makes must archive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/storage/MXKObjectArchiving.h"
#include "MentorixKit/testing/MXKFuzzSetUp.h"
#include "platform/foundation/PFPropertyList.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Identities are looked up in a keychain of a home of the fuzzer's own.
  mxk_setUpFuzzHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  PFPropertyListLimits limits;
  limits.maxBytes = 1 << 20;
  auto payload =
      PFPropertyList::propertyListWithData(std::string_view(reinterpret_cast<const char*>(bytes), size), nullptr, limits);
  if (!payload) return 0;
  // The options choose between the reader's paths; take them from the bytes.
  const std::uint8_t bits = size ? bytes[size - 1] : 0;
  const MXKCourseCatalog::ProfileOptions options{.modifiable = (bits & 1) != 0,
                                                 .subtitleModifiable = (bits & 2) != 0,
                                                 .backgroundModifiable = (bits & 4) != 0,
                                                 .mascotModifiable = (bits & 8) != 0,
                                                 .sharedSlatexFeaturesSupported = (bits & 16) != 0,
                                                 .loggingPrefix = "fuzz",
                                                 .remoteConnectable = (bits & 32) != 0};
  PFErrorRef error;
  auto catalog = MXKCourseCatalog::initWithDictionary(&payload.value(), options, &error);
  if (!catalog == !error) std::abort();
  if (catalog && !MXKArchivedDataForStoredValue(PFValue(catalog), &error)) std::abort();
  return 0;
}
