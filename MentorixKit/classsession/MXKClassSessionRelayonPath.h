#pragma once
// The class session's relay path: the requirements over the relay
// primitives, the relay advertiser (its connected clients become device
// connections through its delegate), the pipe snake, the certificate
// fetcher and, for a class whose certificates travel over the relay, the
// certificate-exchange handler. Set up when a class first becomes active;
// off without relay primitives (and then it says why). Main thread.
//
// It knows the hub only through MXKClassSessionRelayonHost.

#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/classsession/MXKRelayonCertificateFetcher.h"
#include "platform/foundation/PFError.h"

class KXTOperation;
class LSKCertificateExchangeBroadcastHandler;
class LSKCertificateExchangeBroadcastHandlerDelegate;
class LSKRelayonAddressTranslator;
class LSKRelayonMessageBroadcaster;
class LSKRelayonPrimitives;
class LSKTimerPrimitives;
class MXKConcreteRelayonRequirements;
class MXKCourseCatalogController;
class MXKRelayonClassSessionAdvertiser;
class MXKRelayonClassSessionAdvertiserDelegate;
class MXKRelayonClassSessionProviding;
class MXKRelayonConnectionPipeSnake;

// How the hub reaches the relay service.
struct MXKLessonaryManagerRelayonConfiguration {
  // The relay primitives of the teacher's account. When empty and
  // `readsRelayServiceSetting`, those of this computer's student daemon, as
  // long as the setting "RelayonServiceAddress" names a relay; otherwise the
  // relay path stays off (and says why).
  std::shared_ptr<LSKRelayonPrimitives> primitives;
  bool readsRelayServiceSetting = true;
  // LSKConcreteRelayonAddressTranslator when not given.
  std::shared_ptr<LSKRelayonAddressTranslator> translator;
  // Makes the fetch of a device's certificates over the relay (the daemon's
  // MXKFetchCertificatesOperation); empty: certificates are not fetched.
  MXKRelayonCertificateFetcher::OperationMaker makeFetchCertificatesOperation;
  // The invitation operations' timers; the timer primitives when not given.
  std::shared_ptr<LSKTimerPrimitives> timers;
};

// What the relay path asks of the hub that owns it.
class MXKClassSessionRelayonHost {
 public:
  virtual ~MXKClassSessionRelayonHost() = default;
  // The active session and its token as the requirements read them.
  virtual std::shared_ptr<MXKRelayonClassSessionProviding> classSessionRelayonSessionSource() = 0;
  // Who hears of the relay advertiser's roster questions and clients.
  virtual std::weak_ptr<MXKRelayonClassSessionAdvertiserDelegate> classSessionRelayonAdvertiserDelegate() = 0;
  // Whether the active course trades its certificates over the relay.
  virtual bool classSessionRelayonTradesCertificates() const = 0;
  // Who answers the certificate requests of such a course.
  virtual std::shared_ptr<LSKCertificateExchangeBroadcastHandlerDelegate> classSessionRelayonCertificateResponder() = 0;
};

class MXKClassSessionRelayonPath {
 public:
  // The host owns the path and outlives it.
  MXKClassSessionRelayonPath(MXKLessonaryManagerRelayonConfiguration configuration,
                             std::shared_ptr<MXKCourseCatalogController> catalogController,
                             MXKClassSessionRelayonHost& host);
  ~MXKClassSessionRelayonPath();
  MXKClassSessionRelayonPath(const MXKClassSessionRelayonPath&) = delete;
  MXKClassSessionRelayonPath& operator=(const MXKClassSessionRelayonPath&) = delete;

  // Once; later calls do nothing.
  void setUpIfNeeded();
  // Whatever the old class had in flight over the relay ends; the
  // certificate exchange follows the new class.
  void activeCourseDidChange();
  void classSessionIdentifierDidChange();
  // Ends everything in flight and drops the path.
  void tearDown();

  // An operation that invites the student account to the active class over
  // the relay when run; with the path off, one that fails with the reason.
  std::shared_ptr<KXTOperation> operationToInviteStudentVorelID(const std::string& vorelID);

  bool isAvailable() const { return advertiser_ != nullptr; }
  const PFErrorRef& unavailableError() const { return unavailableError_; }
  const std::shared_ptr<MXKConcreteRelayonRequirements>& requirements() const { return requirements_; }
  const std::shared_ptr<MXKRelayonClassSessionAdvertiser>& advertiser() const { return advertiser_; }
  const std::shared_ptr<MXKRelayonCertificateFetcher>& certificateFetcher() const { return certificateFetcher_; }
  const std::shared_ptr<MXKRelayonConnectionPipeSnake>& pipeSnake() const { return pipeSnake_; }
  const std::shared_ptr<LSKCertificateExchangeBroadcastHandler>& certificateExchangeHandler() const {
    return certificateExchangeHandler_;
  }

 private:
  std::shared_ptr<LSKRelayonPrimitives> primitivesFromSetting();
  void dropCertificateExchange();

  MXKLessonaryManagerRelayonConfiguration configuration_;
  std::shared_ptr<MXKCourseCatalogController> catalogController_;
  MXKClassSessionRelayonHost& host_;
  bool setUp_ = false;
  PFErrorRef unavailableError_;
  std::shared_ptr<LSKRelayonPrimitives> primitives_;
  std::shared_ptr<MXKRelayonClassSessionProviding> sessionSource_;
  std::shared_ptr<MXKConcreteRelayonRequirements> requirements_;
  std::shared_ptr<MXKRelayonClassSessionAdvertiser> advertiser_;
  std::shared_ptr<MXKRelayonConnectionPipeSnake> pipeSnake_;
  std::shared_ptr<MXKRelayonCertificateFetcher> certificateFetcher_;
  std::shared_ptr<LSKRelayonMessageBroadcaster> broadcaster_;
  std::shared_ptr<LSKCertificateExchangeBroadcastHandler> certificateExchangeHandler_;
};
