/*
 * Runs a certificate fetch as an operation wrapped around a second one, the conduit operation. The
 * outer operation moves to the main thread, starts the conduit operation on the background queue
 * and stays executing until that one finishes. Its certificates are then given to the course
 * catalog controller, and the outcome of that step ends the outer operation. Starting, finishing
 * and cancelling all do their work on the main thread, so the conduit operation's pointer needs no
 * lock.
 */
#include "MentorixKit/daemon/MXKFetchCertificatesOperation.h"

#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"
#include "platform/lessonarykit/relay/LSKCertificateConduitResult.h"
#include "platform/lessonarykit/relay/LSKConcreteRelayonAddressTranslator.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"
#include "platform/lessonarykit/relay/LSKPrimitiveBackedCertificateConduit.h"

namespace {
// The conduit's roles of the two ends: the teacher asks, the student answers.
constexpr long kSourceRoleTeacher = 1;
// The two roles are passed side by side as plain numbers, source first, so swapping them would
// still compile.
constexpr long kDestinationRoleStudent = 0;
}  // namespace

MXKFetchCertificatesOperation::MXKFetchCertificatesOperation(
    std::string deviceIdentifier, std::string mentorixVorelID, std::string studentVorelID, std::string studentIdentifier,
    std::shared_ptr<FWFControlSessionIdentifier> classSessionIdentifier,
    std::shared_ptr<LSKRelayonPrimitives> RelayonPrimitives,
    std::shared_ptr<MXKCourseCatalogController> courseCatalogController, std::shared_ptr<LSKKeychain> keychain)
    : deviceIdentifier_(std::move(deviceIdentifier)),
      mentorixVorelID_(std::move(mentorixVorelID)),
      studentVorelID_(std::move(studentVorelID)),
      studentIdentifier_(std::move(studentIdentifier)),
      classSessionIdentifier_(std::move(classSessionIdentifier)),
      courseCatalogController_(std::move(courseCatalogController)),
      keychain_(std::move(keychain)) {
  // The checks read the members, as the parameters have been moved from by now. The relay
  // primitives are not checked, since a fetch may be made without them.
  PF_PARAMETER_ASSERT(classSessionIdentifier_);
  PF_PARAMETER_ASSERT(courseCatalogController_);
  PF_PARAMETER_ASSERT(keychain_);
  conduit_ = std::make_shared<LSKPrimitiveBackedCertificateConduit>(
      std::move(RelayonPrimitives), std::make_shared<LSKConcreteRelayonAddressTranslator>(), MXK::P()->timer(),
      KXTOperationQueue::lsk_backgroundQueue());
}

std::string MXKFetchCertificatesOperation::sessionText() const { return classSessionIdentifier_->stringValue(); }

// Returning from here does not end the operation: start() runs later on the main run loop, and the
// block keeps the operation alive until then.
void MXKFetchCertificatesOperation::main() {
  auto me = sharedAs<MXKFetchCertificatesOperation>();
  kxt_performBlockOnMainRunLoop([me] { me->start(); });
}

void MXKFetchCertificatesOperation::start() {
  if (!isExecuting()) return;
  // Catches a cancel that came before the conduit operation existed, when didCancel had nothing to
  // pass it on to.
  if (isCanceled()) return endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  mxk_lessonaryVSM().info(
      "Fetching certificates using conduit mentorix Vorel ID = %{private}@, student Vorel ID = %{private}@, student "
      "identifier = %{private}@, device identifier = %{public}@, class session identifier = %{public}@",
      mentorixVorelID_, studentVorelID_, studentIdentifier_, deviceIdentifier_, sessionText());
  // Kept in a member so that didCancel can reach it. The null argument is the requester's
  // certificate: none is sent along.
  conduitOperation_ =
      conduit_
          ->operationToFetchCertificateForDestinationVorelIDSourceVorelIDDestinationDeviceIdentifierControlGroupIdentifierSourceRoleDestinationRoleRequesterCertificateTimeout(
              studentVorelID_, mentorixVorelID_, deviceIdentifier_, classSessionIdentifier_->groupIdentifier(),
              kSourceRoleTeacher, kDestinationRoleStudent, nullptr, kConduitTimeout);
  // This operation owns the conduit operation, so a callback holding it strongly would close a
  // cycle and keep both alive.
  auto weak = weakAs<MXKFetchCertificatesOperation>();
  conduitOperation_->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weak](const KXTOperationRef& operation) {
        if (auto self = weak.lock()) self->conduitOperationDidEnd(operation);
      },
      KXTOperationEventFinished);
  // Added after the callback is attached, so that even a conduit operation that fails at once is
  // noticed.
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(conduitOperation_);
}

void MXKFetchCertificatesOperation::conduitOperationDidEnd(const KXTOperationRef& operation) {
  PF_ASSERT_MAIN_THREAD();
  // A fetch that has ended (cancelled) ignores the conduit's late end.
  if (!isExecuting()) return;
  // The conduit's error is passed on unchanged, and nothing is ingested.
  if (const PFErrorRef& error = operation->error()) {
    mxk_lessonaryVSM().error(
        "Failed to fetch certificates from certificate conduit: %{public}@ mentorix Vorel ID = %{private}@, student "
        "Vorel ID = %{private}@, student identifier = %{private}@, device identifier = %{public}@, class session "
        "identifier = %{public}@",
        error->verboseDescription(), mentorixVorelID_, studentVorelID_, studentIdentifier_, deviceIdentifier_,
        sessionText());
    return endOperationWithError(error);
  }
  // A missing result, or one of another class, becomes an empty list. Whether that is an error is
  // left to the controller.
  auto result = std::dynamic_pointer_cast<LSKCertificateConduitResult>(operation->resultObject());
  PFErrorRef error;
  // The controller reports failure by its return value; the error it fills in is logged and ends
  // the operation.
  if (!courseCatalogController_->ingestCertificateDatasForVSMStudentIdentifierKeychain(
          result ? result->certificateDatas() : std::vector<PFData>(), studentIdentifier_, &error, keychain_)) {
    mxk_lessonaryVSM().error(
        "Failed to ingest certificates. Error: %{public}@ mentorix Vorel ID = %{private}@, student Vorel ID = "
        "%{private}@, student identifier = %{private}@, device identifier = %{public}@, class session identifier = "
        "%{public}@",
        PFVerboseDescription(error), mentorixVorelID_, studentVorelID_, studentIdentifier_, deviceIdentifier_,
        sessionText());
    return endOperationWithError(error);
  }
  endOperationWithResultObject(nullptr);
}

// Passes the cancel on rather than ending the operation here. Once the conduit operation finishes,
// conduitOperationDidEnd ends this one. If start() has not run yet there is no conduit operation,
// and start() ends the fetch itself.
void MXKFetchCertificatesOperation::didCancel() {
  KXTOperation::didCancel();
  auto me = sharedAs<MXKFetchCertificatesOperation>();
  kxt_performBlockOnMainRunLoop([me] {
    if (me->conduitOperation_) me->conduitOperation_->cancel();
  });
}

// The returned maker captures nothing; everything but the keychain comes from the parameters. The
// keychain is looked up anew for each fetch.
MXKRelayonCertificateFetcher::OperationMaker MXKFetchCertificatesOperation::makerForHub() {
  return [](const MXKRelayonCertificateFetchParameters& parameters) -> KXTOperationRef {
    return std::make_shared<MXKFetchCertificatesOperation>(
        parameters.deviceIdentifier, parameters.mentorixVorelID, parameters.studentVorelID, parameters.studentIdentifier,
        parameters.classSessionIdentifier, parameters.RelayonPrimitives, parameters.catalogController,
        LSKKeychainProvider::sharedProvider().keychain());
  };
}
