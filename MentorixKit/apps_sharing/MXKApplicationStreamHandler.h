#pragma once
// Receives, chunk by chunk and on the main thread, what a fetch of app
// records from a device brings: the records that arrived (never an empty
// list) and each app whose record did not, with the reason.

#include <vector>

#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/apps_sharing/MXKApplicationDescriptor.h"
#include "platform/foundation/PFError.h"

class MXKApplicationStreamHandler {
 public:
  virtual ~MXKApplicationStreamHandler() = default;
  virtual void receiveApplications(const std::vector<MXKApplicationRef>& applications) = 0;
  virtual void failedToReceiveApplicationWithDescriptorError(const MXKApplicationDescriptorRef& descriptor,
                                                             const PFErrorRef& error) = 0;
};
