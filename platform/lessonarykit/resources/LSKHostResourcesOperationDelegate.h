#pragma once
// What the owner of a file server hears, on the main thread: where the
// resources are served, and each download's start and end (with the error
// when one failed; the hosting goes on).

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFURL.h"

class LSKHostResourcesOperation;
class LSKResource;

class LSKHostResourcesOperationDelegate {
 public:
  virtual ~LSKHostResourcesOperationDelegate() = default;
  virtual void hostResourcesOperationDidPublishResources(LSKHostResourcesOperation& operation,
                                                         const std::vector<std::shared_ptr<LSKResource>>& resources) = 0;
  virtual void hostResourcesOperationDownloadDidStartFileURL(LSKHostResourcesOperation&, const std::string& connectionName,
                                                             const PFURL& fileURL) {
    (void)connectionName, (void)fileURL;
  }
  virtual void hostResourcesOperationDownloadDidFinishFileURLError(LSKHostResourcesOperation&,
                                                                   const std::string& connectionName,
                                                                   const PFURL& fileURL, const PFErrorRef& error) {
    (void)connectionName, (void)fileURL, (void)error;
  }
};
