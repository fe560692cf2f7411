#include "platform/lessonarykit/transport/LSKCurrentPlatformLearnerdTransportProvider.h"

#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"
#include "platform/lessonarykit/transport/LSKLearnerdStandIn.h"

void LSKCurrentPlatformLearnerdTransportProvider::fetchTransportWithCompletion(Completion completion) {
  PF_PARAMETER_ASSERT(completion != nullptr);
  kxt_performBlockOnMainRunLoop([completion = std::move(completion)] {
    completion(LSKLearnerdStandIn::shared()->connectInProcess(), nullptr);
  });
}
