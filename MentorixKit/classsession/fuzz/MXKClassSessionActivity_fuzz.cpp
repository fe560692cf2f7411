// Decodes arbitrary bytes as the daemon's answer to a class-session activity
// request, as the app reads it, and uses it as the summary does: each
// attended pair's timeline, its apps and the usage figures. Nothing may
// crash, and the usage of the most used app is 1.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "MentorixKit/classsession/MXKAppUsageMetrics.h"
#include "MentorixKit/classsession/MXKFetchClassSessionActivityResultObject.h"
#include "platform/foundation/PFLogger.h"
#include "platform/kestrix/KXTKeyedArchiverAdditions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static PFScopedLogThreshold quiet(PFLogLevel::Fault);
  auto result = kxt_unarchiveObjectOfClass<MXKFetchClassSessionActivityResultObject>(PFData(bytes, bytes + size));
  if (!result || !result->classSessionActivity()) return 0;
  const auto& activity = result->classSessionActivity();
  (void)activity->description();
  for (const auto& pair : activity->attendedPairIdentifiers())
    if (auto timeline = activity->appTimelineForPairIdentifier(pair))
      for (const auto& descriptor : timeline->appDescriptors()) (void)timeline->activitiesForAppWithDescriptor(descriptor);
  MXKAppUsageMetrics metrics(activity);
  if (auto most = metrics.mostUsedApp()) {
    const double share = metrics.usagePercentageForAppWithDescriptor(most);
    if (std::isfinite(metrics.usageTimeForAppWithDescriptor(most)) && metrics.usageTimeForAppWithDescriptor(most) > 0 &&
        std::fabs(share - 1.0) > 1e-9)
      std::abort();
  }
  return 0;
}
