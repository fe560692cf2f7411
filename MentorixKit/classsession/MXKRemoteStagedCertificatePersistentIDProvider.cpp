/*
 * Turns a device's staged certificate data into a keychain item and reports that item's persistent
 * identifier. The fetch method obtains an operation from the request performer and queues it; its
 * finish callback then goes through data, certificate, validation and keychain in that order,
 * stopping at the first failure. The completion therefore gets either an identifier or an error,
 * and an empty completion skips the whole chain, including the keychain write.
 */
#include "MentorixKit/classsession/MXKRemoteStagedCertificatePersistentIDProvider.h"

#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKConcreteCertificateValidator.h"
#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKFetchStagedAdHocIdentityCertificateRequest.h"
#include "platform/lessonarykit/requests/LSKFetchStagedAdHocIdentityCertificateResultObject.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"

const std::shared_ptr<PFOperationQueue>& MXKRemoteStagedCertificatePersistentIDProvider::sharedSerialQueue() {
  // Built on first use and kept for the life of the process, so providers that share it have their
  // fetches run one after another.
  static const std::shared_ptr<PFOperationQueue> queue = std::make_shared<KXTSerialOperationQueue>();
  return queue;
}

MXKRemoteStagedCertificatePersistentIDProvider::MXKRemoteStagedCertificatePersistentIDProvider(
    std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer, std::shared_ptr<PFOperationQueue> operationQueue)
    : operationQueue_(operationQueue ? std::move(operationQueue) : sharedSerialQueue()),
      requestPerformer_(std::move(requestPerformer)) {
  // Tests the member, because the parameter has already been moved from.
  PF_ASSERT(requestPerformer_, "Invalid parameter not satisfying: %@", "requestPerformer");
}

void MXKRemoteStagedCertificatePersistentIDProvider::fetchPersistentIDWithCompletion(Completion completion) {
  auto operation = requestPerformer_->operationForRequest(std::make_shared<LSKFetchStagedAdHocIdentityCertificateRequest>());
  if (!operation) {
    // This failure is reported before the method returns, unlike those that come from the finished
    // operation.
    if (completion) completion(std::nullopt, MXKError(28));
    return;
  }
  // The callback owns the provider, so a caller may drop it while the fetch is still queued.
  auto self = sharedAs<MXKRemoteStagedCertificatePersistentIDProvider>();
  operation->addTargetSelectorForOperationEvents(
      nullptr, [self, completion](const KXTOperationRef& op) { self->fetchStagedCertificateOperationDidFinish(op, completion); },
      KXTOperationEventFinished);
  operationQueue_->addOperation(operation);
}

void MXKRemoteStagedCertificatePersistentIDProvider::fetchStagedCertificateOperationDidFinish(
    const KXTOperationRef& operation, const Completion& completion) {
  if (!completion) return;
  if (auto error = operation->error()) return completion(std::nullopt, error);
  auto result = std::dynamic_pointer_cast<LSKFetchStagedAdHocIdentityCertificateResultObject>(operation->resultObject());
  // A result of another type, one without data and one with zero bytes all count as nothing
  // staged.
  if (!result || !result->stagedAdHocIdentityCertificate() || result->stagedAdHocIdentityCertificate()->empty())
    return completion(std::nullopt, MXKError(28));
  auto keychain = keychain_ ? keychain_ : LSKKeychainProvider::sharedProvider().keychain();
  // Without a keychain the certificate is null too, so the next check also guards the later use of
  // keychain.
  auto certificate = keychain ? keychain->makeCertificateWithData(*result->stagedAdHocIdentityCertificate()) : nullptr;
  if (!certificate) return completion(std::nullopt, LSKErrorWithCodeAndUserInfo(11));
  auto validator = validator_ ? validator_ : std::make_shared<const MXKConcreteCertificateValidator>();
  PFErrorRef validationError;
  // A validator may refuse without filling in an error; code 28 then keeps the completion from
  // getting neither identifier nor error.
  if (!validator->isCertificateValid(certificate, &validationError))
    return completion(std::nullopt, validationError ? validationError : MXKError(28));
  // Added only after validation, so a refused certificate never reaches the access group.
  auto persistentID = keychain->addCertificateToAccessGroup(*certificate, MXKStagedCertificateAccessGroup);
  if (!persistentID) return completion(std::nullopt, LSKErrorWithCodeAndUserInfo(20));
  completion(persistentID, nullptr);
}
