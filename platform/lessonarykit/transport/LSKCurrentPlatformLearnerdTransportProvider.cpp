#include "platform/lessonarykit/transport/LSKCurrentPlatformLearnerdTransportProvider.h"

#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTInProcessTransport.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"
#include "platform/lessonarykit/transport/LSKLearnerdStandIn.h"

void LSKCurrentPlatformLearnerdTransportProvider::fetchTransportWithCompletion(Completion completion) {
  PF_PARAMETER_ASSERT(completion != nullptr);
  kxt_performBlockOnMainRunLoop([completion = std::move(completion)] {
    std::shared_ptr<KXTInProcessTransport> clientEnd, serverEnd;
    KXTInProcessTransport::makePair(&clientEnd, &serverEnd);
    LSKLearnerdStandIn::shared()->connectWithClientTransport(serverEnd);
    completion(clientEnd, nullptr);
  });
}
