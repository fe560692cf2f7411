// Feeds arbitrary bytes to the readers of app records: the stored record
// and descriptor set of the installed-application store, and a device's
// answer to a fetch of apps, whose records are then made and sized as a
// fetch makes them. Whatever decodes must archive again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/apps_sharing/MXKApplicationDescriptor.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/lessonarykit/requests/LSKFetchApplicationsResultObject.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  PFData data(bytes, bytes + size);
  PFErrorRef error;
  if (auto application = PFKeyedUnarchiver::unarchiveObjectOfClass<MXKApplication>(data, &error)) {
    (void)application->descriptor()->stringValue();
    if (!PFKeyedArchiver::archivedDataWithRootObject(application, &error)) std::abort();
  }
  if (auto root = PFKeyedUnarchiver::unarchiveValueOfClasses({PFSetClassName, "MXKApplicationDescriptor"}, data, &error)) {
    if (const PFValue::Set* set = root->setValue())
      for (const PFValue& member : set->members)
        if (auto descriptor = member.objectAs<MXKApplicationDescriptor>())
          if (!MXKApplicationDescriptor::descriptorFromString(descriptor->stringValue())) std::abort();
  }
  if (auto result = PFKeyedUnarchiver::unarchiveObjectOfClass<LSKFetchApplicationsResultObject>(data, &error)) {
    if (result->applicationsByIdentifier())
      for (const auto& [key, record] : *result->applicationsByIdentifier()) {
        if (!record) continue;
        auto application = MXKApplication::initWithLSKApplication(*record, 2, std::nullopt);
        application->populateSizedIcons();
      }
  }
  return 0;
}
