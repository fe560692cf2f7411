#pragma once
// Fetches a student device's certificates over the relay service: one
// request message to the student's account, one reply holding the
// certificates.
//
// The request message holds LSKCertificateConduitMessageTypeKey =
// LSKCertificateConduitRequestMessageType, the destination device
// identifier, the class's control-group identifier (text form), both roles
// and, when given, the requester's certificate (DER). The reply holds the
// certificates as an array of data under LSKCertificateConduitCertificatesKey.
//
// The fetch ends with an LSKCertificateConduitResult, or with:
// - LSK error 39 when there is no relay service (no primitives);
// - LSK error 2 naming the parameter when an account has no relay address or
//   the control group is missing;
// - the relay's error when the message could not be delivered or answered;
// - LSK error 11 when the reply holds no list of certificate data;
// - LSK error 32 when no reply came within the time-out;
// - task-framework error 404 when cancelled.

#include <memory>
#include <string>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTOperation.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"
#include "platform/lessonarykit/relay/LSKRelayonAddressTranslator.h"
#include "platform/lessonarykit/relay/LSKRelayonPrimitives.h"
#include "platform/lessonarykit/LSKTimerPrimitives.h"

inline constexpr const char* LSKCertificateConduitMessageTypeKey = "messageType";
inline constexpr const char* LSKCertificateConduitRequestMessageType = "certificateRequest";
inline constexpr const char* LSKCertificateConduitDestinationDeviceIdentifierKey = "destinationDeviceIdentifier";
inline constexpr const char* LSKCertificateConduitControlGroupIdentifierKey = "controlGroupIdentifier";
inline constexpr const char* LSKCertificateConduitSourceRoleKey = "sourceRole";
inline constexpr const char* LSKCertificateConduitDestinationRoleKey = "destinationRole";
inline constexpr const char* LSKCertificateConduitRequesterCertificateKey = "requesterCertificate";
inline constexpr const char* LSKCertificateConduitCertificatesKey = "certificates";

class LSKPrimitiveBackedCertificateConduit : public PFObject {
 public:
  // initWithRelayonPrimitives:addressTranslator:timerPrimitives:operationQueue:
  // Without timer primitives the run loop's timers are used.
  LSKPrimitiveBackedCertificateConduit(std::shared_ptr<LSKRelayonPrimitives> relayonPrimitives,
                                       std::shared_ptr<LSKRelayonAddressTranslator> addressTranslator,
                                       std::shared_ptr<LSKTimerPrimitives> timerPrimitives,
                                       std::shared_ptr<KXTOperationQueue> operationQueue);

  // A fetch operation, not started: the caller registers for its events and
  // adds it to a queue. `timeout` in seconds; 0 or less waits without limit.
  std::shared_ptr<KXTOperation>
  operationToFetchCertificateForDestinationVorelIDSourceVorelIDDestinationDeviceIdentifierControlGroupIdentifierSourceRoleDestinationRoleRequesterCertificateTimeout(
      const std::string& destinationVorelID, const std::string& sourceVorelID,
      const std::string& destinationDeviceIdentifier, const FWFControlGroupIdentifierRef& controlGroupIdentifier,
      long sourceRole, long destinationRole, const LSKCertificateRef& requesterCertificate, double timeout);

  const std::shared_ptr<LSKRelayonPrimitives>& relayonPrimitives() const { return relayonPrimitives_; }
  const std::shared_ptr<LSKRelayonAddressTranslator>& addressTranslator() const { return addressTranslator_; }
  // The queue the caller runs the conduit's operations on.
  const std::shared_ptr<KXTOperationQueue>& operationQueue() const { return operationQueue_; }

 private:
  std::shared_ptr<LSKRelayonPrimitives> relayonPrimitives_;
  std::shared_ptr<LSKRelayonAddressTranslator> addressTranslator_;
  std::shared_ptr<LSKTimerPrimitives> timerPrimitives_;
  std::shared_ptr<KXTOperationQueue> operationQueue_;
};
