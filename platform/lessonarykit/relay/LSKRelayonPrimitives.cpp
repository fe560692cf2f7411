/*
 * Supplies the default behaviour for primitives that implement just the request with reply. Plain
 * sends are refused, observing yields an inert handle, and connections go through the shared
 * service client.
 */
#include "platform/lessonarykit/relay/LSKRelayonPrimitives.h"

#include "platform/foundation/PFRunLoop.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/relay/LSKRelayonServiceClient.h"

LSKCancelableRef LSKRelayonPrimitives::sendMessage(const PFValue::Dictionary&, const std::string&, const std::string&,
                                                   SendCompletion completion) {
  // Deferred to a later turn, so the caller holds the returned handle before its completion runs.
  PFRunLoop::main().performBlock([completion = std::move(completion)] {
    if (completion) completion(LSKErrorWithCodeAndUserInfo(LSKErrorUnsupported));
  });
  return PFMakeExplicitCancelable([] {});
}

LSKCancelableRef LSKRelayonPrimitives::observeIncomingMessages(IncomingMessageHandler) {
  return PFMakeExplicitCancelable([] {});
}

// The source address is left unnamed because the client is not given one; it gets the connection
// identifier and the destination.
LSKCancelableRef LSKRelayonPrimitives::openConnection(const std::string& connectionIdentifier, const std::string&,
                                                      const std::string& destinationAddress,
                                                      ConnectionCompletion completion) {
  PFErrorRef error;
  auto client = LSKRelayonServiceClient::sharedClient(&error);
  if (!client) {
    PFRunLoop::main().performBlock([completion = std::move(completion), error] { completion(nullptr, error); });
    return PFMakeExplicitCancelable([] {});
  }
  return client->openConnection(connectionIdentifier, destinationAddress, std::move(completion));
}
