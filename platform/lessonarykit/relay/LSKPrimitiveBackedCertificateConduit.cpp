/*
 * Fetches certificates by sending one dictionary over the relay and reading the dictionary that
 * answers it. The conduit packs its arguments and shared helpers into an operation, which moves to
 * the main run loop, checks its input, translates both accounts, arms an optional timer and sends.
 * A reply, the timer, a cancel or a failed check can end it. The handlers for these test
 * isExecuting() first, so whichever runs first decides the outcome.
 */
#include "platform/lessonarykit/relay/LSKPrimitiveBackedCertificateConduit.h"

#include <utility>

#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLogger.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"
#include "platform/lessonarykit/relay/LSKCertificateConduitResult.h"
#include "platform/lessonarykit/relay/LSKConcreteRelayonAddressTranslator.h"
#include "platform/lessonarykit/LSKError.h"

namespace {
const PFLogger& primitiveBackedCertificateConduitLogger() {
  static const PFLogger log("LessonaryKit", "Relayon");
  return log;
}

// Holds copies of the fetch arguments, since the operation may run after the call that built it
// has returned.
struct FetchParameters {
  std::string destinationVorelID;
  std::string sourceVorelID;
  std::string destinationDeviceIdentifier;
  FWFControlGroupIdentifierRef controlGroupIdentifier;
  long sourceRole = 0;
  long destinationRole = 0;
  LSKCertificateRef requesterCertificate;
  double timeout = 0;
};

// One fetch. Its state is touched on the main thread only.
class CertificateFetchOperation : public KXTOperation {
 public:
  CertificateFetchOperation(FetchParameters parameters, std::shared_ptr<LSKRelayonPrimitives> primitives,
                            std::shared_ptr<LSKRelayonAddressTranslator> translator,
                            std::shared_ptr<LSKTimerPrimitives> timers)
      : parameters_(std::move(parameters)),
        primitives_(std::move(primitives)),
        translator_(std::move(translator)),
        timers_(std::move(timers)) {}

 protected:
  void main() override {
    auto self = sharedAs<CertificateFetchOperation>();
    kxt_performBlockOnMainRunLoop([self] { self->run(); });
  }

  // Cancelling is handled on the main run loop, like the rest of the state. If a reply or the
  // time-out ended the operation before the block runs, isExecuting() is false and the block does
  // nothing.
  void didCancel() override {
    auto self = sharedAs<CertificateFetchOperation>();
    kxt_performBlockOnMainRunLoop([self] {
      if (self->isExecuting()) self->finishWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
    });
  }

 private:
  void run() {
    if (!isExecuting()) return;
    if (isCanceled()) return finishWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
    if (!primitives_)
      return finishWithError(LSKErrorWithCodeAndUserInfo(
          LSKErrorServiceUnavailable,
          {{PFLocalizedDescriptionKey, "The relay service is not available on this computer."}}));
    // Both accounts are translated before the timer and the send exist, so a failure here leaves
    // nothing to undo.
    auto destination = translator_->destinationAddressForVorelID(parameters_.destinationVorelID);
    if (!destination) return finishWithError(LSKInvalidParameterError("destinationVorelID"));
    auto source = translator_->destinationAddressForVorelID(parameters_.sourceVorelID);
    if (!source) return finishWithError(LSKInvalidParameterError("sourceVorelID"));
    // The message below calls stringValue() through this reference, so null has to be turned away
    // first.
    if (!parameters_.controlGroupIdentifier) return finishWithError(LSKInvalidParameterError("controlGroupIdentifier"));

    PFValue::Dictionary message{
        {LSKCertificateConduitMessageTypeKey, LSKCertificateConduitRequestMessageType},
        {LSKCertificateConduitDestinationDeviceIdentifierKey, parameters_.destinationDeviceIdentifier},
        {LSKCertificateConduitControlGroupIdentifierKey, parameters_.controlGroupIdentifier->stringValue()},
        {LSKCertificateConduitSourceRoleKey, parameters_.sourceRole},
        {LSKCertificateConduitDestinationRoleKey, parameters_.destinationRole},
    };
    if (parameters_.requesterCertificate)
      message[LSKCertificateConduitRequesterCertificateKey] = parameters_.requesterCertificate->dataRepresentation();

    // The operation keeps the handles of the timer and the send; handlers holding it strongly
    // could form a cycle and keep it alive.
    auto weak = weakAs<CertificateFetchOperation>();
    // Armed before the send, so the limit covers the whole exchange. With 30 the timer fires after
    // 30 seconds; with 0 or -1 there is no timer, and the fetch waits for a reply, an error or a
    // cancel.
    if (parameters_.timeout > 0) {
      timer_ = timers_->scheduleTimerWithIdentifierTimeIntervalFireHandler("LSKPrimitiveBackedCertificateConduit",
                                                                           parameters_.timeout, [weak] {
                                                                             if (auto self = weak.lock())
                                                                               self->timedOut();
                                                                           });
    }
    primitiveBackedCertificateConduitLogger().info("Requesting certificates of device %{public}@ over the relay",
                  parameters_.destinationDeviceIdentifier);
    // The reply handler never runs within this call, so send_ is set before didReceiveReply()
    // clears it.
    send_ = primitives_->sendMessageWithReply(message, *source, *destination,
                                              [weak](const PFValue::Dictionary& reply, PFErrorRef error) {
                                                if (auto self = weak.lock()) self->didReceiveReply(reply, error);
                                              });
  }

  void didReceiveReply(const PFValue::Dictionary& reply, const PFErrorRef& error) {
    if (!isExecuting()) return;
    send_.reset();  // answered: nothing left to stop
    if (error) return finishWithError(error);
    auto it = reply.find(LSKCertificateConduitCertificatesKey);
    const PFValue::Array* list = it == reply.end() ? nullptr : it->second.arrayValue();
    // An empty array is valid and gives a result without certificates. The bytes are not parsed
    // here; the loop checks just that an item is data.
    std::vector<PFData> certificates;
    bool valid = list != nullptr;
    if (list) {
      certificates.reserve(list->size());
      for (const PFValue& item : *list) {
        // One wrong item fails the whole reply: with data, text, data the loop stops at the second
        // item and the first certificate is dropped too.
        if (!item.isData()) {
          valid = false;
          break;
        }
        certificates.push_back(*item.dataValue());
      }
    }
    if (!valid) {
      primitiveBackedCertificateConduitLogger().error("The relay reply of device %{public}@ holds no list of certificates",
                     parameters_.destinationDeviceIdentifier);
      return finishWithError(LSKErrorWithCodeAndUserInfo(LSKErrorInvalidCertificateData));
    }
    // send_ is already empty here, so this stops the timer, which would otherwise stay armed after
    // a success.
    stopWaiting();
    endOperationWithResultObject(std::make_shared<LSKCertificateConduitResult>(std::move(certificates)));
  }

  void timedOut() {
    if (!isExecuting()) return;
    primitiveBackedCertificateConduitLogger().error("No certificates from device %{public}@ within %.1f seconds",
                   parameters_.destinationDeviceIdentifier, parameters_.timeout);
    finishWithError(LSKErrorWithCodeAndUserInfo(LSKErrorTimedOut));
  }

  // A handle leaves its member before it is cancelled, so a second or nested call finds null and
  // does nothing.
  void stopWaiting() {
    if (auto timer = std::exchange(timer_, nullptr)) timer->cancel();
    if (auto send = std::exchange(send_, nullptr)) send->cancel();
  }

  void finishWithError(const PFErrorRef& error) {
    stopWaiting();
    endOperationWithError(error);
  }

  FetchParameters parameters_;
  std::shared_ptr<LSKRelayonPrimitives> primitives_;
  std::shared_ptr<LSKRelayonAddressTranslator> translator_;
  std::shared_ptr<LSKTimerPrimitives> timers_;
  LSKCancelableRef timer_;
  LSKCancelableRef send_;
};
}  // namespace

// Null relay primitives are kept as they are, and a fetch reports them when it runs. The
// translator and the timers get defaults instead, because the operation uses both without a null
// check.
LSKPrimitiveBackedCertificateConduit::LSKPrimitiveBackedCertificateConduit(
    std::shared_ptr<LSKRelayonPrimitives> relayonPrimitives,
    std::shared_ptr<LSKRelayonAddressTranslator> addressTranslator, std::shared_ptr<LSKTimerPrimitives> timerPrimitives,
    std::shared_ptr<KXTOperationQueue> operationQueue)
    : relayonPrimitives_(std::move(relayonPrimitives)),
      addressTranslator_(addressTranslator ? std::move(addressTranslator)
                                           : std::make_shared<LSKConcreteRelayonAddressTranslator>()),
      timerPrimitives_(timerPrimitives ? std::move(timerPrimitives) : std::make_shared<LSKRunLoopTimerPrimitives>()),
      operationQueue_(std::move(operationQueue)) {}

std::shared_ptr<KXTOperation> LSKPrimitiveBackedCertificateConduit::
    operationToFetchCertificateForDestinationVorelIDSourceVorelIDDestinationDeviceIdentifierControlGroupIdentifierSourceRoleDestinationRoleRequesterCertificateTimeout(
        const std::string& destinationVorelID, const std::string& sourceVorelID,
        const std::string& destinationDeviceIdentifier, const FWFControlGroupIdentifierRef& controlGroupIdentifier,
        long sourceRole, long destinationRole, const LSKCertificateRef& requesterCertificate, double timeout) {
  // Filled by position, so the order must match FetchParameters. The two accounts share a type, as
  // do the two roles, and swapping a pair would still compile.
  FetchParameters parameters{destinationVorelID, sourceVorelID,   destinationDeviceIdentifier, controlGroupIdentifier,
                             sourceRole,         destinationRole, requesterCertificate,        timeout};
  // The operation shares the helpers and not the conduit, so the conduit may be released while a
  // fetch is running.
  return std::make_shared<CertificateFetchOperation>(std::move(parameters), relayonPrimitives_, addressTranslator_,
                                                     timerPrimitives_);
}
