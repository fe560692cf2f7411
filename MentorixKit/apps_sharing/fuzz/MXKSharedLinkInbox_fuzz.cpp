// Feeds arbitrary bytes to the readers of the shared-links inbox: a manifest
// entry (the keyed archive of one item), the requests that carry items, a
// web-location file, and a device's share details read as a property list.
// Whatever decodes must archive again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "MentorixKit/apps_sharing/MXKSharedLink.h"
#include "MentorixKit/apps_sharing/MXKSharedLinkContext.h"
#include "MentorixKit/apps_sharing/MXKSharedLinkRequests.h"
#include "MentorixKit/apps_sharing/MXKWeblocParser.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/foundation/PFPropertyList.h"
#include "platform/lessonarykit/resources/LSKResource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  PFData data(bytes, bytes + size);
  PFErrorRef error;
  if (auto link = PFKeyedUnarchiver::unarchiveObjectOfClass<MXKSharedLink>(data, &error)) {
    (void)link->description();
    (void)link->fileExtension();
    (void)link->storedFileLiesInResources();
    if (!PFKeyedArchiver::archivedDataWithRootObject(link, &error)) std::abort();
  }
  if (auto update = PFKeyedUnarchiver::unarchiveObjectOfClass<MXKUpdateSharedLinksRequest>(data, &error))
    if (!PFKeyedArchiver::archivedDataWithRootObject(update, &error)) std::abort();
  if (auto exportRequest = PFKeyedUnarchiver::unarchiveObjectOfClass<MXKExportSharedLinkRequest>(data, &error))
    if (!PFKeyedArchiver::archivedDataWithRootObject(exportRequest, &error)) std::abort();
  (void)MXKWeblocParser::URLFromPropertyListData(data);
  if (auto plist = PFPropertyList::propertyListWithData(data))
    if (const auto* userInfo = plist.value().dictionaryValue()) {
      MXKSharedLinkContext context(*userInfo, "student", std::make_shared<FWFControlGroupIdentifier>(PFUUID(), 1));
      (void)context.fileType();
      (void)context.URL();
      (void)context.displayName();
      for (const auto& resource : context.resources()) (void)resource->dictionaryRepresentation();
    }
  return 0;
}
