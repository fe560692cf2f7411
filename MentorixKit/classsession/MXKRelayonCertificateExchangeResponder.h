#pragma once
// What the class-session hub answers on the relay certificate path, in one
// object the hub owns and wires: certificate requests that students send the
// teacher's account over the relay (the teacher's certificate goes back, and
// the requester's own certificate is kept), the relay advertiser's roster
// question, and the questions of an untrusted device's connection manager,
// including the forced relay flush before its certificates are fetched.
//
// A requester's certificate becomes an anchor only once the certificate
// validators accept it, and only for the account the relay service
// authenticated as the request's sender (the broadcast handler passes that
// account, never one the message names), looked up in the course the request
// is for. Main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MentorixKit/classsession/MXKUntrustedDeviceConnectionManager.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/fleetwise/FWFControlSessionIdentifier.h"
#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/relay/LSKCertificateExchangeBroadcastHandler.h"
#include "platform/lessonarykit/relay/LSKRelayonPrimitives.h"

class MXKAuthorizingClientTracker;
class MXKCertificateValidating;
class MXKCourseCatalogInterface;
class MXKRelayonCertificateFetcher;

class MXKRelayonCertificateExchangeResponder : public PFObject,
                                               public LSKCertificateExchangeBroadcastHandlerDelegate,
                                               public MXKUntrustedDeviceConnectionManagerDelegate {
 public:
  static constexpr long kStudentSourceRole = 0;
  static constexpr long kMentorixDestinationRole = 1;
  static constexpr const char* kRemoteFlushMessage = "remote-flush";

  // What the hub gives: all but the catalog may be left empty.
  struct Environment {
    std::shared_ptr<MXKCourseCatalogInterface> catalog;
    // Keeps certificate data for a directory student (the catalog
    // controller's ingestCertificateDatasForVSMStudentIdentifierKeychain).
    std::function<bool(const std::vector<PFData>&, const std::string& studentIdentifier, PFErrorRef*)> ingest;
    std::function<FWFControlGroupIdentifierRef()> activeCourseIdentifier;
    std::function<bool()> isTradingCertsUsingRelayon;
    std::function<std::optional<PFData>()> mentorixCertificateData;
    std::function<std::optional<std::string>()> mentorixVorelID;
    std::shared_ptr<MXKRelayonCertificateFetcher> certificateFetcher;
    std::shared_ptr<MXKAuthorizingClientTracker> authorizingClientTracker;
    // LSKLocalDeviceIPAddresses::containsIPAddress unless given.
    std::function<bool(std::string_view)> isLocalIPAddress;
    // MXKConcreteCertificateValidator unless given.
    std::shared_ptr<const MXKCertificateValidating> certificateValidator;
    // Relay primitives over a device's task client for the flush message
    // (LSKRequestPerformerBackedRelayonPrimitives on the background queue
    // unless given).
    std::function<std::shared_ptr<LSKRelayonPrimitives>(const std::shared_ptr<KXTTaskClient>&)> primitivesOverTaskClient;
  };

  explicit MXKRelayonCertificateExchangeResponder(Environment environment);

  LSKCertificatesRequestResultRef
  certificateExchangeHandlerNeedsCertificatesForRequesterSourceRoleDestinationRoleControlGroupIdentifierDestinationDeviceIdentifierRequesterCertificate(
      const std::shared_ptr<LSKCertificateExchangeBroadcastHandler>& handler, const std::string& requester,
      long sourceRole, long destinationRole, const FWFControlGroupIdentifierRef& controlGroupIdentifier,
      const std::string& destinationDeviceIdentifier, const std::optional<PFData>& requesterCertificate,
      PFErrorRef* error) override;

  // Keeps a student's certificate for the account in the course; false when
  // nothing was kept (no data, no such student, refused by the validators,
  // or the catalog's error).
  bool ingestStudentCertificateDataStudentVorelIDCourseIdentifier(const std::optional<PFData>& data,
                                                                   const std::string& studentVorelID,
                                                                   const FWFControlGroupIdentifierRef& courseIdentifier);
  // The first student of the course, in the course's order, with that account.
  std::optional<std::string> identifierOfStudentWithVorelIDInCourseWithIdentifier(
      const std::string& vorelID, const FWFControlGroupIdentifierRef& courseIdentifier) const;
  // The relay advertiser's question (its delegate, the hub, passes it on).
  bool doesRosterContainStudentVorelIDForClassSessionIdentifier(const std::string& vorelID,
                                                                const FWFControlSessionIdentifierRef& session) const;

  std::optional<std::string> untrustedDeviceConnectionManagerVorelIDForStudentIdentifier(
      MXKUntrustedDeviceConnectionManager& manager, const std::string& studentIdentifier) override;
  bool untrustedDeviceConnectionManagerShouldExpectStudentWithIdentifier(MXKUntrustedDeviceConnectionManager& manager,
                                                                         const std::string& studentIdentifier) override;
  bool untrustedDeviceConnectionManagerCourseShouldFetchCertificates(
      MXKUntrustedDeviceConnectionManager& manager, const FWFControlGroupIdentifierRef& courseIdentifier) override;
  void untrustedDeviceConnectionManagerDidInvalidate(MXKUntrustedDeviceConnectionManager& manager) override;
  void untrustedDeviceConnectionManagerFetchCertificatesForVorelIDFromDeviceWithIdentifierStudentIdentifierClassSessionIdentifierTaskClientCompletion(
      MXKUntrustedDeviceConnectionManager& manager, const std::string& vorelID, const std::string& deviceIdentifier,
      const std::string& studentIdentifier, const FWFControlSessionIdentifierRef& classSessionIdentifier,
      const std::shared_ptr<KXTTaskClient>& taskClient, Completion completion) override;

 private:
  Environment environment_;
  std::uint64_t nextFlush_ = 0;
  std::map<std::uint64_t, PFCancelableRef> flushes_;
};
