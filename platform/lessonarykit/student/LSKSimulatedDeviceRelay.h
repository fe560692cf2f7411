#pragma once
// Keeps a simulated device reachable through the relay service, as its
// account there (a student off the teacher's network): a session with the
// service, which the relay client keeps up and makes again after a loss
// (1 s doubling to 30 s); a connection terminal on it that answers
// invitations; and every connection the service splices for an accepted
// invitation served by the device (LSKSimulatedDevice::serveRelayConnection).
//
// The terminal is made once the service has welcomed the session, since
// only then is the account known (the service names it from the
// certificate). An invitation from any account is put to the device (the
// service authenticated the sender); it is accepted when it carries a class
// session (LSKVSMClassSessionInvitation in its user info), else declined. On
// the connection the teacher then asks the student (LSKRemoteConnectionRequest)
// and may ask more only once the student accepted.
//
// Main thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTRelayonServiceConnectionTerminal.h"
#include "platform/kestrix/KXTRelayonServiceConnectionTerminalDelegate.h"
#include "platform/lessonarykit/relay/LSKRelayonServiceClient.h"
#include "platform/lessonarykit/relay/LSKRelayonServiceConfiguration.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"

class LSKSimulatedDeviceRelayLink : public PFObject, public KXTRelayonServiceConnectionTerminalDelegate {
 public:
  enum class State { Idle, Connecting, Ready, Stopped };

  // The device reaches the service through `client` (its account's
  // identity; the link ends the client when stopped).
  LSKSimulatedDeviceRelayLink(std::shared_ptr<LSKSimulatedDevice> device, std::shared_ptr<LSKRelayonServiceClient> client);
  // A client of its own made from the relay setting (the service's address
  // and certificate, the account's identity).
  static std::shared_ptr<LSKSimulatedDeviceRelayLink> linkWithConfiguration(std::shared_ptr<LSKSimulatedDevice> device,
                                                                            const LSKRelayonServiceConfiguration& configuration);
  ~LSKSimulatedDeviceRelayLink() override;

  void start();
  // Ends the terminal, the session and the relay connections the device
  // serves; nothing more is tried.
  void stop();

  State state() const { return state_; }
  const std::shared_ptr<LSKSimulatedDevice>& device() const { return device_; }
  const std::shared_ptr<LSKRelayonServiceClient>& client() const { return client_; }
  // The account the service welcomed the device as (its relay address);
  // empty before.
  const std::string& accountAddress() const { return account_; }
  const std::shared_ptr<KXTRelayonServiceConnectionTerminal>& terminal() const { return terminal_; }
  // Spliced connections served, sessions that could not be made or were
  // lost, invitations accepted and declined.
  std::size_t connectionCount() const { return connections_; }
  std::size_t failureCount() const { return failures_; }
  std::size_t acceptedInvitationCount() const { return accepted_; }
  std::size_t declinedInvitationCount() const { return declined_; }
  const PFErrorRef& lastError() const { return lastError_; }
  // Told of each session that could not be made or was lost.
  void setFailureHandler(std::function<void(const PFErrorRef&)> handler) { onFailure_ = std::move(handler); }
  // Told each time the service welcomes the session.
  void setReadyHandler(std::function<void(const std::string& accountAddress)> handler) { onReady_ = std::move(handler); }

  // KXTRelayonServiceConnectionTerminalDelegate
  void serviceConnectionTerminalEstablishedConnection(const std::shared_ptr<KXTRelayonServiceConnectionTerminal>& terminal,
                                                      const KXTRelayonServiceConnectionRef& connection) override;
  void serviceConnectionTerminalShouldEstablishConnectionResponseHandler(
      const std::shared_ptr<KXTRelayonServiceConnectionTerminal>& terminal,
      const KXTRelayonServiceConnectionMetadataRef& metadata, ResponseHandler responseHandler) override;
  bool serviceConnectionTerminalShouldTrustVorelID(const std::shared_ptr<KXTRelayonServiceConnectionTerminal>& terminal,
                                                   const std::string& vorelID) override;
  void serviceConnectionTerminalTimedOutOnInvitationWithMetadata(
      const std::shared_ptr<KXTRelayonServiceConnectionTerminal>& terminal,
      const KXTRelayonServiceConnectionMetadataRef& metadata) override;

 private:
  void sessionDidChange(const PFErrorRef& error);

  std::shared_ptr<LSKSimulatedDevice> device_;
  std::shared_ptr<LSKRelayonServiceClient> client_;
  std::shared_ptr<KXTRelayonServiceConnectionTerminal> terminal_;
  State state_ = State::Idle;
  std::string account_;
  PFCancelableRef sessionObservation_;
  PFCancelableRef keepSession_;
  std::vector<std::weak_ptr<KXTTaskSession>> sessions_;
  std::size_t connections_ = 0;
  std::size_t failures_ = 0;
  std::size_t accepted_ = 0;
  std::size_t declined_ = 0;
  PFErrorRef lastError_;
  std::function<void(const PFErrorRef&)> onFailure_;
  std::function<void(const std::string&)> onReady_;
};
