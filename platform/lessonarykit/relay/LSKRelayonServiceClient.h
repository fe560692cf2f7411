#pragma once
// This computer's connection to the relay service, as one account: a
// message session (kept up while anyone observes messages, reconnecting with
// a growing pause after a loss), and one new connection per spliced
// connection. Every connection goes through the connector, which over the
// network dials the service and secures the connection with mutual TLS (the
// account's identity; the service's certificate as the only anchor).
//
// Bounded: messages waiting for the session or for the service's answer
// (kMaximumPendingMessages; more fail at once), a connect, a session's
// welcome and a join each within their time-out. Main thread.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"
#include "platform/kestrix/KXTTransport.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/relay/LSKRelayonServiceConfiguration.h"
#include "platform/lessonarykit/relay/LSKRelayonWireMessage.h"

class LSKRelayonServiceClient : public PFObject {
 public:
  using TransportCompletion = std::function<void(KXTTransportRef transport, PFErrorRef error)>;
  // Makes one new authenticated connection to the service.
  using Connector = std::function<void(TransportCompletion completion)>;
  using MessageObserver =
      std::function<void(const std::string& from, const std::string& to, const PFValue::Dictionary& body)>;
  // The session was welcomed (no error; address() is the account), or a
  // session or an attempt at one ended (the reason).
  using SessionObserver = std::function<void(PFErrorRef error)>;

  struct Timeouts {
    double connect = 30.0;       // dial, TLS and the service's first answer
    double join = 40.0;          // the peer joining a spliced connection
    double retryMinimum = 1.0;   // first pause before a lost session is made again
    double retryMaximum = 30.0;  // the pause doubles up to this
  };
  static constexpr std::size_t kMaximumPendingMessages = 512;

  explicit LSKRelayonServiceClient(Connector connector);
  ~LSKRelayonServiceClient() override;

  // Over mutual TLS to host:port, presenting `identity`, trusting only
  // `serviceCertificate`.
  static std::shared_ptr<LSKRelayonServiceClient> clientWithHostPort(const std::string& host, unsigned short port,
                                                                     LSKIdentityRef identity,
                                                                     LSKCertificateRef serviceCertificate);
  static std::shared_ptr<LSKRelayonServiceClient> clientWithConfiguration(const LSKRelayonServiceConfiguration& c);
  // The process's client, made from the setting on first use (and again when
  // the setting changed); nothing, with LSK 39, when no service is set.
  static std::shared_ptr<LSKRelayonServiceClient> sharedClient(PFErrorRef* error);

  const Timeouts& timeouts() const { return timeouts_; }
  void setTimeouts(const Timeouts& timeouts) { timeouts_ = timeouts; }

  // The account the service authenticated this computer as; empty until a
  // session was welcomed.
  const std::string& address() const { return address_; }
  bool isSessionReady() const { return state_ == State::Ready; }
  std::size_t observerCount() const { return observers_.size(); }

  // Sends `body` to `to`; `from`, when given, is a claim the service checks.
  // The completion tells whether the service took it.
  void sendMessage(const std::string& to, const PFValue::Dictionary& body, const std::string& from,
                   std::function<void(PFErrorRef error)> completion);
  // Messages that reach this account, with the sender the service
  // authenticated, until the handle is cancelled or released.
  PFCancelableRef addMessageObserver(MessageObserver observer);
  // Told of each welcome and each end of a session, on the main loop, until
  // the handle is cancelled or released. Does not start a session itself.
  PFCancelableRef addSessionObserver(SessionObserver observer);
  // Joins the connection `connectionIdentifier` with `peer`. The completion
  // gets the transport once spliced (its frames are the peer's from then on;
  // reading waits until its next holder opens it) or an error.
  PFCancelableRef openConnection(const std::string& connectionIdentifier, const std::string& peer,
                                 TransportCompletion completion);
  // Ends the session and every join; pending completions get KXT 404.
  void invalidate();

  std::string description() const override;

 private:
  enum class State { Idle, Connecting, AwaitingWelcome, Ready };
  struct Outgoing {
    std::string to, from;
    PFValue::Dictionary body;
    std::function<void(PFErrorRef)> completion;
  };
  class Join;

  void startSession();
  void sessionDidConnect(std::uint64_t attempt, KXTTransportRef transport, PFErrorRef error);
  void sessionFrame(std::uint64_t attempt, const PFData& frame);
  void sessionDidEnd(std::uint64_t attempt, PFErrorRef error);
  void flushOutgoing();
  void failAll(const PFErrorRef& error);
  void scheduleReconnect();
  void didReceive(const LSKRelayonWireMessage& message);

  Connector connector_;
  Timeouts timeouts_;
  State state_ = State::Idle;
  std::uint64_t attempt_ = 0;
  KXTTransportRef session_;
  PFCancelableRef sessionTimer_;
  PFCancelableRef reconnectTimer_;
  double retryDelay_ = 0;
  std::string address_;
  std::deque<Outgoing> outgoing_;  // before the welcome
  std::uint64_t nextMessageIdentifier_ = 1;
  std::map<std::uint64_t, std::function<void(PFErrorRef)>> awaiting_;  // sent, not yet answered
  std::uint64_t nextObserver_ = 1;
  std::map<std::uint64_t, MessageObserver> observers_;
  std::map<std::uint64_t, SessionObserver> sessionObservers_;
  void tellSessionObservers(const PFErrorRef& error);
  std::map<std::uint64_t, std::shared_ptr<Join>> joins_;
  std::uint64_t nextJoin_ = 1;
  bool invalidated_ = false;
};
