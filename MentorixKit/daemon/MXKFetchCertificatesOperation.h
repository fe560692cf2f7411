#pragma once
// Asks a directory student's device, over the relay service's certificate
// conduit, for the student's device certificates and hands them to the
// course-catalog controller, which passes them to the school directory (each
// one checked by the certificate validator first). Ends with no result, or
// with the conduit's or the ingestion's error; task-framework error 404 when
// cancelled before it starts. Start and cancel move to the main thread.

#include <memory>
#include <string>

#include "platform/fleetwise/FWFControlSessionIdentifier.h"
#include "platform/kestrix/KXTOperation.h"
#include "MentorixKit/classsession/MXKRelayonCertificateFetcher.h"
#include "platform/lessonarykit/relay/LSKRelayonPrimitives.h"

class LSKKeychain;
class LSKPrimitiveBackedCertificateConduit;
class MXKCourseCatalogController;

class MXKFetchCertificatesOperation : public KXTOperation {
 public:
  // How long the device has to answer, in seconds.
  static constexpr double kConduitTimeout = 60.0;

  // Without relay primitives the fetch ends with the conduit's "no relay" error.
  MXKFetchCertificatesOperation(std::string deviceIdentifier, std::string mentorixVorelID, std::string studentVorelID,
                                std::string studentIdentifier,
                                std::shared_ptr<FWFControlSessionIdentifier> classSessionIdentifier,
                                std::shared_ptr<LSKRelayonPrimitives> RelayonPrimitives,
                                std::shared_ptr<MXKCourseCatalogController> courseCatalogController,
                                std::shared_ptr<LSKKeychain> keychain);

  // The fetch the class-session hub runs (MXKLessonaryManagerRelayonConfiguration),
  // with this computer's keychain.
  static MXKRelayonCertificateFetcher::OperationMaker makerForHub();

  const std::string& deviceIdentifier() const { return deviceIdentifier_; }
  const std::string& mentorixVorelID() const { return mentorixVorelID_; }
  const std::string& studentVorelID() const { return studentVorelID_; }
  const std::string& studentIdentifier() const { return studentIdentifier_; }
  const std::shared_ptr<FWFControlSessionIdentifier>& classSessionIdentifier() const { return classSessionIdentifier_; }
  const std::shared_ptr<LSKPrimitiveBackedCertificateConduit>& conduit() const { return conduit_; }
  const KXTOperationRef& conduitOperation() const { return conduitOperation_; }

 protected:
  void main() override;
  void didCancel() override;

 private:
  void start();
  void conduitOperationDidEnd(const KXTOperationRef& operation);
  std::string sessionText() const;

  std::string deviceIdentifier_;
  std::string mentorixVorelID_;
  std::string studentVorelID_;
  std::string studentIdentifier_;
  std::shared_ptr<FWFControlSessionIdentifier> classSessionIdentifier_;
  std::shared_ptr<MXKCourseCatalogController> courseCatalogController_;
  std::shared_ptr<LSKKeychain> keychain_;
  std::shared_ptr<LSKPrimitiveBackedCertificateConduit> conduit_;
  KXTOperationRef conduitOperation_;
};
