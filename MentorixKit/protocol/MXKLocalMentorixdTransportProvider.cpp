/*
 * Joins a client to the daemon of the same process by making a transport pair in a later
 * main-thread block, giving one end to the process-wide connector and the other to the caller.
 */
#include "MentorixKit/protocol/MXKLocalMentorixdTransportProvider.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTRemoteTransport.h"

namespace {
MXKLocalMentorixdTransportProvider::AdminTransportConnector& installedConnector() {
  static MXKLocalMentorixdTransportProvider::AdminTransportConnector connector;
  return connector;
}
}  // namespace

void MXKLocalMentorixdTransportProvider::setAdminTransportConnector(AdminTransportConnector connector) {
  installedConnector() = std::move(connector);
}

// The block holds the completion but not this provider, so the caller may drop the provider right
// after the call.
void MXKLocalMentorixdTransportProvider::fetchTransportWithCompletion(Completion completion) {
  PF_PARAMETER_ASSERT(completion);
  PF_ASSERT(installedConnector() != nullptr, "No daemon in this process takes local admin transports (MXKDaemon::acceptInProcessClients)");
  // The daemon lives on the main thread, and the completion must never run
  // within this call.
  PFRunLoop::main().performBlock([completion = std::move(completion)] {
    std::shared_ptr<KXTTransport> clientEnd;
    std::shared_ptr<KXTTransport> daemonEnd;
    KXTRemoteTransport::createRemoteTransportPairWithTransportAndTransport(&clientEnd, &daemonEnd);
    // The daemon takes its end first, so it already has it when the completion starts using the
    // client's.
    installedConnector()(daemonEnd);
    completion(clientEnd, nullptr);
  });
}
