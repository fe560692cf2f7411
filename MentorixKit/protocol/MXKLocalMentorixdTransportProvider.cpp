#include "MentorixKit/protocol/MXKLocalMentorixdTransportProvider.h"

#include "MentorixKit/daemon/MXKDaemon.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTRemoteTransport.h"

void MXKLocalMentorixdTransportProvider::fetchTransportWithCompletion(Completion completion) {
  PF_PARAMETER_ASSERT(completion);
  // The daemon lives on the main thread, and the completion must never run
  // within this call.
  PFRunLoop::main().performBlock([completion = std::move(completion)] {
    std::shared_ptr<KXTTransport> clientEnd;
    std::shared_ptr<KXTTransport> daemonEnd;
    KXTRemoteTransport::createRemoteTransportPairWithTransportAndTransport(&clientEnd, &daemonEnd);
    MXKDaemon::sharedDaemon()->connectAdminTransport(daemonEnd);
    completion(clientEnd, nullptr);
  });
}
