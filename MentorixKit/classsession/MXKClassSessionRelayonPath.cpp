/*
 * Builds the relay side of a class session and answers invitations through it. Setup picks the
 * relay primitives and layers the requirements, advertiser, pipe snake and optional certificate
 * fetcher on them; without primitives it records an error instead. The advertiser doubles as the
 * sign that the path is on: course changes and invitations test it first. A course change ends
 * running work and rebuilds the certificate exchange, while teardown releases the advertiser
 * before the requirements it was built on.
 */
#include "MentorixKit/classsession/MXKClassSessionRelayonPath.h"

#include <memory>

#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/classsession/MXKCatalogVorelID.h"
#include "MentorixKit/classsession/MXKConcreteRelayonRequirements.h"
#include "MentorixKit/classsession/MXKRelayonCertificateExchangeResponder.h"
#include "MentorixKit/classsession/MXKRelayonCertificateFetcher.h"
#include "MentorixKit/classsession/MXKRelayonClassSessionAdvertiser.h"
#include "MentorixKit/classsession/MXKRelayonConnectionPipeSnake.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKStudentDaemonProxy.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "platform/kestrix/KXTOperation.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/relay/LSKCertificateExchangeBroadcastHandler.h"
#include "platform/lessonarykit/relay/LSKConcreteRelayonAddressTranslator.h"
#include "platform/lessonarykit/transport/LSKCurrentPlatformLearnerdTransportProvider.h"
#include "platform/lessonarykit/relay/LSKRelayonMessageBroadcaster.h"
#include "platform/lessonarykit/relay/LSKRelayonServiceConfiguration.h"
#include "platform/lessonarykit/relay/LSKRequestPerformerBackedRelayonPrimitives.h"

namespace {

// Ends with its error as soon as it runs: an invitation while the relay
// path is off.
class MXKRelayonPathOffOperation : public KXTOperation {
 public:
  explicit MXKRelayonPathOffOperation(PFErrorRef error) : error_(std::move(error)) {}

 protected:
  // Ending with the error here lets a caller handle an unavailable path like any other failed
  // invitation, through the operation's result.
  void main() override { endOperationWithError(error_); }

 private:
  PFErrorRef error_;
};

}  // namespace

MXKClassSessionRelayonPath::MXKClassSessionRelayonPath(MXKLessonaryManagerRelayonConfiguration configuration,
                                                       std::shared_ptr<MXKCourseCatalogController> catalogController,
                                                       MXKClassSessionRelayonHost& host)
    : configuration_(std::move(configuration)), catalogController_(std::move(catalogController)), host_(host) {}

// Tearing down here also covers an owner that never called tearDown(); a second run is harmless
// because the pointers are tested before use.
MXKClassSessionRelayonPath::~MXKClassSessionRelayonPath() { tearDown(); }

// Tries the configured primitives first, then the relay setting. When it returns null it has set
// unavailableError_, which setUpIfNeeded() logs and later invitations report.
std::shared_ptr<LSKRelayonPrimitives> MXKClassSessionRelayonPath::primitivesFromSetting() {
  if (configuration_.primitives) return configuration_.primitives;
  if (!configuration_.readsRelayServiceSetting) {
    unavailableError_ = LSKRelayonServiceConfiguration::noRelayServiceError();
    return nullptr;
  }
  // Only whether the setting is sound is read here: the student daemon
  // holds the connection to the relay and reads the setting itself.
  PFErrorRef error;
  if (!LSKRelayonServiceConfiguration::currentConfiguration(&error)) {
    // Falls back to the general error so that a failed read without details still leaves a reason.
    unavailableError_ = error ? error : LSKRelayonServiceConfiguration::noRelayServiceError();
    return nullptr;
  }
  auto studentDaemon =
      MXKStudentDaemonProxy::proxyWithTransportProvider(std::make_shared<LSKCurrentPlatformLearnerdTransportProvider>());
  return std::make_shared<LSKRequestPerformerBackedRelayonPrimitives>(studentDaemon,
                                                                      KXTOperationQueue::lsk_backgroundQueue());
}

void MXKClassSessionRelayonPath::setUpIfNeeded() {
  PF_ASSERT_MAIN_THREAD();
  if (setUp_) return;
  // Set before the outcome is known, so a failed setup is final for this object: later calls
  // return early and the setting is not read again.
  setUp_ = true;
  primitives_ = primitivesFromSetting();
  if (!primitives_) {
    mxk_lessonaryGeneral().info("The relay path is off: %{public}@", PFVerboseDescription(unavailableError_));
    return;
  }
  auto translator = configuration_.translator;
  if (!translator) translator = std::make_shared<LSKConcreteRelayonAddressTranslator>();
  // Kept in a member as well as passed on, so this object holds its own reference to the source.
  sessionSource_ = host_.classSessionRelayonSessionSource();
  requirements_ = MXKConcreteRelayonRequirements::requirementsWithRelayonPrimitives(
      primitives_, translator, sessionSource_, catalogController_);
  advertiser_ =
      MXKRelayonClassSessionAdvertiser::advertiserWithRequirements(requirements_, configuration_.timers);
  // The delegate is in place before setup returns, and so before a course change or an invitation
  // can use the advertiser through this class.
  advertiser_->setDelegate(host_.classSessionRelayonAdvertiserDelegate());
  pipeSnake_ = std::make_shared<MXKRelayonConnectionPipeSnake>(requirements_);
  if (configuration_.makeFetchCertificatesOperation) {
    // The lambda captures a shared pointer to the catalog rather than `this`, so the account ID is
    // looked up at each call and the catalog lives as long as the fetcher's copy of the lambda.
    auto catalog = catalogController_;
    certificateFetcher_ = std::make_shared<MXKRelayonCertificateFetcher>(
        primitives_, catalogController_, configuration_.makeFetchCertificatesOperation,
        [catalog] { return mxk_mentorixVorelIDOfCatalogController(catalog.get()); });
  } else {
    mxk_lessonaryGeneral().info("Student certificates are not fetched over the relay: no fetch is configured");
  }
  mxk_lessonaryGeneral().info("The relay path is on");
}

void MXKClassSessionRelayonPath::activeCourseDidChange() {
  // A non-null advertiser also means requirements_ is set, as it is created earlier and released
  // later; that is why it is used below without a test.
  if (!advertiser_) return;
  // Whatever the old class had in flight over the relay ends with it.
  advertiser_->reset();
  if (certificateFetcher_) certificateFetcher_->cancelAllInProgressFetches();
  requirements_->classSessionIdentifierDidChange();

  // Runs before the early return, so moving from a class that trades certificates to one that does
  // not leaves no old handler registered.
  dropCertificateExchange();
  // Certificate requests are served for a class whose certificates travel
  // over the relay.
  if (!host_.classSessionRelayonTradesCertificates()) return;
  auto catalog = catalogController_;
  certificateExchangeHandler_ = std::make_shared<LSKCertificateExchangeBroadcastHandler>(
      primitives_, [catalog] { return mxk_mentorixVorelIDOfCatalogController(catalog.get()); });
  // The delegate is set before the handler joins the broadcaster, so a request cannot reach a
  // handler that has nobody to answer it.
  certificateExchangeHandler_->setDelegate(host_.classSessionRelayonCertificateResponder());
  broadcaster_ = std::make_shared<LSKRelayonMessageBroadcaster>(primitives_);
  broadcaster_->addHandler(certificateExchangeHandler_);
}

void MXKClassSessionRelayonPath::classSessionIdentifierDidChange() {
  // The requirements are missing before setup, with the path off and after teardown; the change is
  // then ignored.
  if (requirements_) requirements_->classSessionIdentifierDidChange();
}

std::shared_ptr<KXTOperation> MXKClassSessionRelayonPath::operationToInviteStudentVorelID(const std::string& vorelID) {
  PF_ASSERT_MAIN_THREAD();
  if (advertiser_) return advertiser_->operationToInviteVorelID(vorelID);
  // Before the first class nothing is set up: there is no class session to
  // invite to, whether or not a relay is.
  PFErrorRef error = setUp_ ? unavailableError_ : MXKError(17);
  // Reached after a teardown of a working path: setUp_ is still true and no error was ever
  // recorded, so the general one stands in.
  if (!error) error = LSKRelayonServiceConfiguration::noRelayServiceError();
  return std::make_shared<MXKRelayonPathOffOperation>(error);
}

void MXKClassSessionRelayonPath::dropCertificateExchange() {
  // Unregisters the handler while both objects still exist; the resets below would otherwise drop
  // them without telling the broadcaster.
  if (certificateExchangeHandler_ && broadcaster_) broadcaster_->removeHandler(certificateExchangeHandler_);
  certificateExchangeHandler_.reset();
  broadcaster_.reset();
}

// Leaves setUp_ as it is, so a path that was set up and torn down is not built again by
// setUpIfNeeded().
void MXKClassSessionRelayonPath::tearDown() {
  dropCertificateExchange();
  if (certificateFetcher_) certificateFetcher_->cancelAllInProgressFetches();
  // Reset explicitly rather than just released, since advertiser() hands out the shared pointer
  // and another holder could keep the object alive with its work running.
  if (advertiser_) advertiser_->reset();
  advertiser_.reset();
  pipeSnake_.reset();
  requirements_.reset();
}
