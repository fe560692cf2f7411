#pragma once
// Fetches a student device's certificates over the relay, at most one fetch
// per teacher account, student account, device and course at a time: a
// request for a key already being fetched waits for that fetch. Every
// completion runs on the main thread after its fetch has ended (or was
// cancelled), in the order the requests came. Without the teacher's account
// the completion runs at once and nothing is fetched. Main thread.
//
// The fetch itself (the daemon's MXKFetchCertificatesOperation, which lives
// above this module) comes from the operation maker the owner gives.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/classsession/MXKDeviceCoursePairIdentifier.h"
#include "platform/fleetwise/FWFControlSessionIdentifier.h"
#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFOperationQueue.h"
#include "platform/kestrix/KXTOperation.h"
#include "platform/lessonarykit/relay/LSKRelayonPrimitives.h"

class MXKCourseCatalogController;

struct MXKRelayonCertificateFetchParameters {
  std::string deviceIdentifier;
  std::string mentorixVorelID;
  std::string studentVorelID;
  std::string studentIdentifier;
  FWFControlSessionIdentifierRef classSessionIdentifier;
  std::shared_ptr<LSKRelayonPrimitives> RelayonPrimitives;
  std::shared_ptr<MXKCourseCatalogController> catalogController;
};

class MXKRelayonCertificateFetcher : public PFObject {
 public:
  using Completion = std::function<void()>;
  using OperationMaker = std::function<KXTOperationRef(const MXKRelayonCertificateFetchParameters&)>;
  using MentorixVorelIDProvider = std::function<std::optional<std::string>()>;

  // initWithRelayonPrimitives:catalogController: — the teacher's account is
  // the catalog's directory account unless `mentorixVorelID` says otherwise;
  // fetches run on `queue` (the shared background queue when empty).
  MXKRelayonCertificateFetcher(std::shared_ptr<LSKRelayonPrimitives> RelayonPrimitives,
                               std::shared_ptr<MXKCourseCatalogController> catalogController, OperationMaker makeOperation,
                               MentorixVorelIDProvider mentorixVorelID = nullptr,
                               std::shared_ptr<PFOperationQueue> queue = nullptr);
  ~MXKRelayonCertificateFetcher() override;

  void fetchCertificatesForStudentVorelIDFromDeviceWithIdentifierStudentIdentifierClassSessionIdentifierCompletion(
      const std::string& studentVorelID, const std::string& deviceIdentifier, const std::string& studentIdentifier,
      const FWFControlSessionIdentifierRef& classSessionIdentifier, Completion completion);
  void cancelAllInProgressFetches();

  std::size_t inProgressFetchCount() const { return fetchOperationsByIdentifier_.size(); }

 private:
  struct Fetch {
    KXTOperationRef operation;
    PFDate started;
  };
  void fetchCertificatesOperationDidFinishIdentifier(const KXTOperationRef& operation,
                                                     const std::shared_ptr<const MXKDeviceCoursePairIdentifier>& identifier);
  static void attachCompletionHandlerToOperation(Completion handler, const KXTOperationRef& operation);

  std::shared_ptr<LSKRelayonPrimitives> RelayonPrimitives_;
  std::shared_ptr<MXKCourseCatalogController> catalogController_;
  OperationMaker makeOperation_;
  MentorixVorelIDProvider mentorixVorelID_;
  std::shared_ptr<PFOperationQueue> queue_;
  using Key = std::shared_ptr<const MXKDeviceCoursePairIdentifier>;
  struct KeyLess {
    bool operator()(const Key& a, const Key& b) const { return *a < *b; }
  };
  std::map<Key, Fetch, KeyLess> fetchOperationsByIdentifier_;
};
