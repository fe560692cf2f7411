#pragma once
// Serves the relay requests (LSKRelayonRequests.h) with relay primitives of
// its own: what the student daemon stand-in does for the teacher daemon, and
// what a student's device does for its teacher. Without primitives every
// relay request fails with LSK 39 "No relay service is set up on this
// computer." A message it delivers that expects a reply is kept (at most
// kMaximumOpenReplies, for replyLifetime seconds) until the requester answers
// it with a send request naming its replyIdentifier. Main thread.

#include <map>
#include <memory>
#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTTaskOperation.h"
#include "platform/lessonarykit/transport/LSKLearnerdStandIn.h"
#include "platform/lessonarykit/relay/LSKRelayonPrimitives.h"

class LSKRelayonRequestService : public PFObject {
 public:
  static constexpr std::size_t kMaximumOpenReplies = 256;

  explicit LSKRelayonRequestService(std::shared_ptr<LSKRelayonPrimitives> relayonPrimitives);

  const std::shared_ptr<LSKRelayonPrimitives>& relayonPrimitives() const { return primitives_; }
  double replyLifetime() const { return replyLifetime_; }
  void setReplyLifetime(double seconds) { replyLifetime_ = seconds; }

  // Whether the request is one of the relay requests.
  static bool isRelayonRequest(const std::shared_ptr<KXTTaskRequest>& request);
  // The operation serving a relay request, not started; nothing (and LSK 2
  // naming "request") for any other request.
  std::shared_ptr<KXTTaskOperation> operationForRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                        PFErrorRef* error);
  // Answers the relay request classes in the stand-in with this service.
  void installInLearnerdStandIn(LSKLearnerdStandIn& standIn);
  // Answers them with this computer's own connection to the relay service,
  // as the setting says at the time of each request (LSK 39 without one).
  static void installSettingsBackedServiceInLearnerdStandIn(LSKLearnerdStandIn& standIn);

  class SendOperation;
  class ObserveOperation;

 private:
  friend class SendOperation;
  friend class ObserveOperation;
  std::string keepResponder(LSKRelayonPrimitives::Responder responder);
  LSKRelayonPrimitives::Responder takeResponder(const std::string& identifier);

  struct OpenReply {
    LSKRelayonPrimitives::Responder responder;
    PFCancelableRef timer;
  };
  std::shared_ptr<LSKRelayonPrimitives> primitives_;
  double replyLifetime_ = 120.0;
  std::map<std::string, OpenReply> openReplies_;
};
