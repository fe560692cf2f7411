// The hub's relay side: the requirements over the relay primitives, the
// relay advertiser (its connected clients become device connections), the
// pipe snake, the certificate fetcher, the certificate exchange handler of
// a class whose certificates travel over the relay, and their reset at every change of the active course.
#include <memory>

#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/classsession/MXKCatalogVorelID.h"
#include "MentorixKit/classsession/MXKConcreteRelayonRequirements.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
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

// The hub as the relay requirements read it, held weakly: the requirements
// belong to the hub.
class MXKLessonaryManagerRelayonSessionSource : public MXKRelayonClassSessionProviding {
 public:
  explicit MXKLessonaryManagerRelayonSessionSource(std::weak_ptr<MXKLessonaryManager> hub) : hub_(std::move(hub)) {}
  FWFControlSessionIdentifierRef activeSessionIdentifier() const override {
    auto hub = hub_.lock();
    return hub ? hub->activeSessionIdentifier() : nullptr;
  }
  std::optional<std::string> sessionToken() const override {
    auto hub = hub_.lock();
    return hub ? hub->sessionToken() : std::nullopt;
  }

 private:
  std::weak_ptr<MXKLessonaryManager> hub_;
};

// Ends with its error as soon as it runs: an invitation while the relay
// path is off.
class MXKLessonaryManagerRelayonOffOperation : public KXTOperation {
 public:
  explicit MXKLessonaryManagerRelayonOffOperation(PFErrorRef error) : error_(std::move(error)) {}

 protected:
  void main() override { endOperationWithError(error_); }

 private:
  PFErrorRef error_;
};

}  // namespace

std::shared_ptr<LSKRelayonPrimitives> MXKLessonaryManager::relayonPrimitivesFromSetting() {
  if (relayonConfiguration_.primitives) return relayonConfiguration_.primitives;
  if (!relayonConfiguration_.readsRelayServiceSetting) {
    relayonUnavailableError_ = LSKRelayonServiceConfiguration::noRelayServiceError();
    return nullptr;
  }
  // Only whether the setting is sound is read here: the student daemon
  // holds the connection to the relay and reads the setting itself.
  PFErrorRef error;
  if (!LSKRelayonServiceConfiguration::currentConfiguration(&error)) {
    relayonUnavailableError_ = error ? error : LSKRelayonServiceConfiguration::noRelayServiceError();
    return nullptr;
  }
  auto studentDaemon =
      MXKStudentDaemonProxy::proxyWithTransportProvider(std::make_shared<LSKCurrentPlatformLearnerdTransportProvider>());
  return std::make_shared<LSKRequestPerformerBackedRelayonPrimitives>(studentDaemon,
                                                                      KXTOperationQueue::lsk_backgroundQueue());
}

void MXKLessonaryManager::setUpRelayonIfNeeded() {
  PF_ASSERT_MAIN_THREAD();
  if (relayonSetUp_) return;
  relayonSetUp_ = true;
  relayonPrimitives_ = relayonPrimitivesFromSetting();
  if (!relayonPrimitives_) {
    mxk_lessonaryGeneral().info("The relay path is off: %{public}@", PFVerboseDescription(relayonUnavailableError_));
    return;
  }
  auto translator = relayonConfiguration_.translator;
  if (!translator) translator = std::make_shared<LSKConcreteRelayonAddressTranslator>();
  auto weakSelf = weakAs<MXKLessonaryManager>();
  relayonSessionSource_ = std::make_shared<MXKLessonaryManagerRelayonSessionSource>(weakSelf);
  relayonRequirements_ = MXKConcreteRelayonRequirements::requirementsWithRelayonPrimitives(
      relayonPrimitives_, translator, relayonSessionSource_, catalogController_);
  relayonAdvertiser_ =
      MXKRelayonClassSessionAdvertiser::advertiserWithRequirements(relayonRequirements_, relayonConfiguration_.timers);
  relayonAdvertiser_->setDelegate(weakSelf);
  pipeSnake_ = std::make_shared<MXKRelayonConnectionPipeSnake>(relayonRequirements_);
  if (relayonConfiguration_.makeFetchCertificatesOperation) {
    auto catalog = catalogController_;
    certificateFetcher_ = std::make_shared<MXKRelayonCertificateFetcher>(
        relayonPrimitives_, catalogController_, relayonConfiguration_.makeFetchCertificatesOperation,
        [catalog] { return mxk_mentorixVorelIDOfCatalogController(catalog.get()); });
  } else {
    mxk_lessonaryGeneral().info("Student certificates are not fetched over the relay: no fetch is configured");
  }
  mxk_lessonaryGeneral().info("The relay path is on");
}

void MXKLessonaryManager::relayonActiveCourseDidChange() {
  if (!relayonAdvertiser_) return;
  // Whatever the old class had in flight over the relay ends with it.
  relayonAdvertiser_->reset();
  if (certificateFetcher_) certificateFetcher_->cancelAllInProgressFetches();
  relayonRequirements_->classSessionIdentifierDidChange();

  if (certificateExchangeHandler_ && relayonBroadcaster_) relayonBroadcaster_->removeHandler(certificateExchangeHandler_);
  certificateExchangeHandler_.reset();
  relayonBroadcaster_.reset();
  // Certificate requests are served for a class whose certificates travel
  // over the relay.
  if (!isTradingCertsUsingRelayon()) return;
  auto catalog = catalogController_;
  certificateExchangeHandler_ = std::make_shared<LSKCertificateExchangeBroadcastHandler>(
      relayonPrimitives_, [catalog] { return mxk_mentorixVorelIDOfCatalogController(catalog.get()); });
  certificateExchangeHandler_->setDelegate(certificateExchangeResponder());
  relayonBroadcaster_ = std::make_shared<LSKRelayonMessageBroadcaster>(relayonPrimitives_);
  relayonBroadcaster_->addHandler(certificateExchangeHandler_);
}

void MXKLessonaryManager::relayonClassSessionIdentifierDidChange() {
  if (relayonRequirements_) relayonRequirements_->classSessionIdentifierDidChange();
}

std::shared_ptr<KXTOperation> MXKLessonaryManager::operationToInviteStudentVorelID(const std::string& vorelID) {
  PF_ASSERT_MAIN_THREAD();
  if (relayonAdvertiser_) return relayonAdvertiser_->operationToInviteVorelID(vorelID);
  // Before the first class nothing is set up: there is no class session to
  // invite to, whether or not a relay is.
  PFErrorRef error = relayonSetUp_ ? relayonUnavailableError_ : MXKError(17);
  if (!error) error = LSKRelayonServiceConfiguration::noRelayServiceError();
  return std::make_shared<MXKLessonaryManagerRelayonOffOperation>(error);
}

void MXKLessonaryManager::tearDownRelayon() {
  if (certificateExchangeHandler_ && relayonBroadcaster_) relayonBroadcaster_->removeHandler(certificateExchangeHandler_);
  certificateExchangeHandler_.reset();
  relayonBroadcaster_.reset();
  if (certificateFetcher_) certificateFetcher_->cancelAllInProgressFetches();
  if (relayonAdvertiser_) relayonAdvertiser_->reset();
  relayonAdvertiser_.reset();
  pipeSnake_.reset();
  relayonRequirements_.reset();
}
