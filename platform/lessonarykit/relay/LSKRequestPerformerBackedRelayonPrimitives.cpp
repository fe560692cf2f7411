/*
 * Carries relay messages over operations made by a request performer. A send, with or without a
 * reply, becomes one request operation whose end calls the handler. Incoming messages arrive as
 * notifications of a long-running observe operation, which is started again after it ends, with a
 * growing pause. An answer to an incoming message goes back through the same send path, marked
 * with the reply identifier that came with the message. Sending and starting an observation must
 * happen on the main thread.
 */
#include "platform/lessonarykit/relay/LSKRequestPerformerBackedRelayonPrimitives.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTTaskOperationNotificationDelegate.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/relay/LSKRelayonRequests.h"

namespace {
const PFLogger& requestPerformerBackedRelayonPrimitivesLogger() {
  // Built on the first call, so it does not depend on the order in which static objects are set
  // up.
  static const PFLogger log("LessonaryKit", "Relayon");
  return log;
}
// A helper that keeps failing (no relay service) is asked less and less often.
constexpr double kObservationRestartDelay = 5.0;
constexpr double kObservationRestartDelayMaximum = 300.0;
}  // namespace

// The performer is required; a null queue is replaced by the shared background queue.
LSKRequestPerformerBackedRelayonPrimitives::LSKRequestPerformerBackedRelayonPrimitives(
    std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer, std::shared_ptr<KXTOperationQueue> operationQueue)
    : performer_(std::move(requestPerformer)),
      queue_(operationQueue ? std::move(operationQueue) : KXTOperationQueue::lsk_backgroundQueue()) {
  PF_PARAMETER_ASSERT(performer_ != nullptr);
}

// The one path for plain sends, sends that want a reply, and answers to received messages. The
// handler runs at most once and not after a cancel: the finish event and the returned handle share
// the `live` flag, and whichever comes first clears it.
LSKCancelableRef LSKRequestPerformerBackedRelayonPrimitives::perform(const PFValue::Dictionary& message,
                                                                     const std::string& sourceAddress,
                                                                     const std::string& destinationAddress,
                                                                     bool expectsReply,
                                                                     std::optional<std::string> replyIdentifier,
                                                                     ReplyHandler handler) {
  PF_ASSERT_MAIN_THREAD();
  auto request = std::make_shared<LSKRelayonSendMessageRequest>();
  request->setMessage(message);
  request->setSourceAddress(sourceAddress);
  request->setDestinationAddress(destinationAddress);
  request->setExpectsReply(expectsReply);
  request->setReplyIdentifier(std::move(replyIdentifier));
  auto operation = performer_->operationForRequest(request);
  auto live = std::make_shared<bool>(true);
  // Attached before the operation is queued, so that one ending at once still reaches the handler.
  operation->addTargetSelectorForOperationEvents(
      nullptr,
      [live, handler = std::move(handler)](const KXTOperationRef& ended) {
        if (!*live || !handler) return;
        *live = false;
        // A failure gives an empty dictionary and the error. A success without a reply object
        // gives an empty dictionary and no error, which is what a plain send normally ends with.
        if (ended->error()) return handler({}, ended->error());
        auto result = std::dynamic_pointer_cast<LSKRelayonSendMessageResultObject>(ended->resultObject());
        handler(result && result->reply() ? *result->reply() : PFValue::Dictionary{}, nullptr);
      },
      KXTOperationEventFinished);
  queue_->addOperation(operation);
  std::weak_ptr<KXTOperation> weakOperation = operation;
  // The flag is cleared before the operation is cancelled, so a finish event caused by the cancel
  // no longer reaches the handler. The operation is held weakly, so keeping the handle does not
  // keep a finished operation alive.
  return PFMakeExplicitCancelable([live, weakOperation] {
    *live = false;
    if (auto operation = weakOperation.lock()) operation->cancel();
  });
}

LSKCancelableRef LSKRequestPerformerBackedRelayonPrimitives::sendMessageWithReply(const PFValue::Dictionary& message,
                                                                                  const std::string& sourceAddress,
                                                                                  const std::string& destinationAddress,
                                                                                  ReplyHandler replyHandler) {
  return perform(message, sourceAddress, destinationAddress, true, std::nullopt, std::move(replyHandler));
}

LSKCancelableRef LSKRequestPerformerBackedRelayonPrimitives::sendMessage(const PFValue::Dictionary& message,
                                                                         const std::string& sourceAddress,
                                                                         const std::string& destinationAddress,
                                                                         SendCompletion completion) {
  // Shares the reply path but asks for no reply; the dictionary is ignored and only the error is
  // passed on. The completion may be null.
  return perform(message, sourceAddress, destinationAddress, false, std::nullopt,
                 [completion = std::move(completion)](const PFValue::Dictionary&, PFErrorRef error) {
                   if (completion) completion(error);
                 });
}

// One observe request at a time, started again after a loss.
class LSKRequestPerformerBackedRelayonPrimitives::Observation : public PFObject,
                                                                public KXTTaskOperationNotificationDelegate {
 public:
  Observation(std::weak_ptr<LSKRequestPerformerBackedRelayonPrimitives> primitives, IncomingMessageHandler handler)
      : primitives_(std::move(primitives)), handler_(std::move(handler)) {}

  // Runs for the first start and again from the restart timer. It does nothing once the
  // observation is cancelled or the primitives are gone, which also ends the chain of restarts.
  void start() {
    auto primitives = primitives_.lock();
    if (!primitives || cancelled_) return;
    operation_ = primitives->performer_->operationForRequest(std::make_shared<LSKRelayonObserveMessagesRequest>());
    operation_->setNotificationDelegate(sharedAs<Observation>());
    // The operation keeps this callback and the observation keeps the operation, so a strong
    // capture would make a cycle.
    std::weak_ptr<Observation> weak = weakAs<Observation>();
    operation_->addTargetSelectorForOperationEvents(
        shared_from_this(),
        [weak](const KXTOperationRef& operation) {
          if (auto self = weak.lock()) self->didEnd(operation);
        },
        KXTOperationEventFinished);
    primitives->queue_->addOperation(operation_);
  }

  void cancel() {
    // Set first, because cancelling the operation may lead to didEnd, which must not schedule a
    // restart now. Emptying `operation_` before the cancel guards the same way: the ended
    // operation no longer matches.
    cancelled_ = true;
    if (restart_) restart_->cancel();
    if (auto operation = std::exchange(operation_, nullptr)) operation->cancel();
  }

  void taskOperationDidPostNotificationWithNameUserInfo(const std::shared_ptr<KXTRemoteTaskOperation>&,
                                                        const std::string& name,
                                                        const PFValue::Dictionary& userInfo) override {
    if (cancelled_ || name != LSKRelayonDidReceiveMessageNotificationName) return;
    // A message shows that the observation works, so the next loss starts again from the shortest
    // pause. This comes before the fields are checked, so a malformed message counts too.
    restartDelay_ = kObservationRestartDelay;
    auto field = [&userInfo](const char* key) -> const PFValue* {
      auto it = userInfo.find(key);
      return it == userInfo.end() ? nullptr : &it->second;
    };
    const PFValue* message = field(LSKRelayonMessageUserInfoKey);
    const PFValue* source = field(LSKRelayonSourceAddressUserInfoKey);
    const PFValue* destination = field(LSKRelayonDestinationAddressUserInfoKey);
    const PFValue* reply = field(LSKRelayonReplyIdentifierUserInfoKey);
    // Message, source and destination are required. The reply identifier may be absent, but must
    // be a string when present. A bad message is dropped alone; the observation goes on.
    if (!message || !message->dictionaryValue() || !source || !source->stringValue() || !destination ||
        !destination->stringValue() || (reply && !reply->stringValue())) {
      requestPerformerBackedRelayonPrimitivesLogger().error("Ignoring a malformed relay message from the helper");
      return;
    }
    // Stays empty when the sender expects no answer, so the handler must test it before calling.
    LSKRelayonPrimitives::Responder responder;
    if (reply) {
      std::weak_ptr<LSKRequestPerformerBackedRelayonPrimitives> weak = primitives_;
      // Addresses are swapped for the answer: a message from "a" to "b" is answered from "b" to
      // "a". The strings are copied because the responder may be called after the notification's
      // dictionary is gone. If the primitives no longer exist by then, the answer is silently
      // dropped.
      responder = [weak, from = *destination->stringValue(), to = *source->stringValue(),
                   identifier = *reply->stringValue()](const PFValue::Dictionary& answer) {
        if (auto primitives = weak.lock())
          primitives->perform(answer, from, to, false, identifier, [](const PFValue::Dictionary&, PFErrorRef error) {
            if (error) requestPerformerBackedRelayonPrimitivesLogger().error("Failed to answer a relay message: %{public}@", error->verboseDescription());
          });
      };
    }
    handler_(*message->dictionaryValue(), *source->stringValue(), *destination->stringValue(), responder);
  }

 private:
  void didEnd(const KXTOperationRef& operation) {
    // Ignores an operation that is no longer the current one. For the current one, an end without
    // an error leads to a restart just as a failure does.
    if (operation != operation_ || cancelled_) return;
    operation_.reset();
    requestPerformerBackedRelayonPrimitivesLogger().info("Relay message observation ended: %{public}@",
                  PFVerboseDescription(operation->error(), "no error"));
    std::weak_ptr<Observation> weak = weakAs<Observation>();
    // Taken before the doubling, so the first pause is the shortest one. Without a message in
    // between the pauses run 5, 10, 20, 40, 80, 160 and then 300 seconds, where doubling to 320
    // meets the maximum.
    const double delay = restartDelay_;
    restartDelay_ = std::min(kObservationRestartDelayMaximum, restartDelay_ * 2);
    restart_ = PFRunLoop::main().scheduleTimer(delay, [weak] {
      if (auto self = weak.lock()) self->start();
    });
  }

  std::weak_ptr<LSKRequestPerformerBackedRelayonPrimitives> primitives_;
  IncomingMessageHandler handler_;
  std::shared_ptr<KXTRemoteTaskOperation> operation_;
  PFCancelableRef restart_;
  // The pause before the next restart, not the one now running.
  double restartDelay_ = kObservationRestartDelay;
  bool cancelled_ = false;
};

// The handler must not be null, as incoming messages are passed to it without a test.
LSKCancelableRef LSKRequestPerformerBackedRelayonPrimitives::observeIncomingMessages(IncomingMessageHandler handler) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(handler != nullptr);
  auto observation = std::make_shared<Observation>(
      sharedAs<LSKRequestPerformerBackedRelayonPrimitives>(), std::move(handler));
  observation->start();
  // The handle holds the observation strongly, while the restart timer and the finish callback
  // hold it only weakly.
  return PFMakeCancelable([observation] { observation->cancel(); });
}

LSKCancelableRef LSKRequestPerformerBackedRelayonPrimitives::openConnection(const std::string& connectionIdentifier,
                                                                            const std::string& sourceAddress,
                                                                            const std::string& destinationAddress,
                                                                            ConnectionCompletion completion) {
  // When connection primitives are set they take over the whole call, completion included;
  // otherwise the base class decides how it is answered.
  if (connectionPrimitives_)
    return connectionPrimitives_->openConnection(connectionIdentifier, sourceAddress, destinationAddress,
                                                 std::move(completion));
  return LSKRelayonPrimitives::openConnection(connectionIdentifier, sourceAddress, destinationAddress,
                                              std::move(completion));
}
