// Feeds arbitrary bytes to the unarchiver with the payloads of hosted
// resources allowed: a downloader's chunk request, the file server's
// answer and the teacher's download request. What decodes must archive
// again; the download request's URLs must give a hosted address with a
// token of 1 to 128 characters and a port, and every file name must
// sanitise into one path component. The bytes are also read as a URL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFURL.h"
#include "platform/lessonarykit/resources/LSKDownloadResourcesOperation.h"
#include "platform/lessonarykit/requests/LSKDownloadResourcesRequest.h"
#include "platform/lessonarykit/requests/LSKHostedResourceChunkRequest.h"
#include "platform/lessonarykit/requests/LSKHostedResourceChunkResultObject.h"

namespace {

void checkFileName(const std::string& name) {
  const std::string component = PFSanitizedPathComponent(name);
  if (component.empty() || component.size() > 255 || component == "." || component == ".." ||
      component.find('/') != std::string::npos || component.find('\0') != std::string::npos)
    std::abort();
}

void checkAddressOfURL(const PFURL& URL) {
  const auto address = LSKDownloadResourcesOperation::hostedAddressOfURL(URL);
  if (!address) return;
  if (address->token.empty() || address->token.size() > 128 || address->port == 0 || address->host.empty())
    std::abort();
  checkFileName(address->fileName);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  if (auto URL = PFURL::URLWithString(text)) checkAddressOfURL(*URL);

  PFData data(bytes, bytes + size);
  PFErrorRef error;
  auto object = PFKeyedUnarchiver::unarchiveObjectOfClasses(
      {"LSKHostedResourceChunkRequest", "LSKHostedResourceChunkResultObject", "LSKDownloadResourcesRequest",
       "LSKResource"},
      data, &error);
  if (!object) return 0;
  if (auto request = std::dynamic_pointer_cast<LSKDownloadResourcesRequest>(object)) {
    if (request->resources())
      for (const auto& resource : *request->resources()) {
        if (!resource) continue;
        if (resource->URL()) checkAddressOfURL(*resource->URL());
        if (resource->fileName()) checkFileName(*resource->fileName());
      }
  } else if (!std::dynamic_pointer_cast<LSKHostedResourceChunkRequest>(object) &&
             !std::dynamic_pointer_cast<LSKHostedResourceChunkResultObject>(object) &&
             !std::dynamic_pointer_cast<LSKResource>(object)) {
    std::abort();
  }
  (void)object->description();
  if (!PFKeyedArchiver::archivedDataWithRootObject(object, &error)) std::abort();
  return 0;
}
