/*
 * Keeps one session with the relay service for sending and receiving messages, and dials a
 * separate connection for each spliced connection a caller opens. A session goes from the
 * connector through Hello and Welcome to ready; messages wait in `outgoing_` until then, and
 * afterwards in `awaiting_` until the service accepts or refuses them. Every end of a session
 * passes through `sessionDidEnd`, which fails what is waiting, may plan a reconnect and tells the
 * session observers. Callbacks carry the attempt number they were made for, so those of an earlier
 * session change nothing. The public calls that change state assert the main thread.
 */
#include "platform/lessonarykit/relay/LSKRelayonServiceClient.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTRemoteConnection.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTRemoteTransportDelegate.h"
#include "platform/lessonarykit/LSKError.h"

namespace {
const PFLogger& relayonServiceClientLogger() {
  static const PFLogger log("LessonaryKit", "Relayon");
  return log;
}
using Wire = LSKRelayonWireMessage;

// A Goodbye with code 0 becomes LSKErrorRelayonRefused, any other code is passed on as it is; an
// empty reason is left out of the user info.
PFErrorRef errorOfGoodbye(const Wire& goodbye) {
  PFValue::Dictionary userInfo;
  if (!goodbye.reason.empty()) userInfo[PFLocalizedFailureReasonErrorKey] = goodbye.reason;
  return LSKErrorWithCodeAndUserInfo(goodbye.code ? goodbye.code : LSKErrorRelayonRefused, std::move(userInfo));
}

// Wraps the transport's own error, if there is one, so that callers see one code for a lost
// connection whatever the cause beneath it.
PFErrorRef lostError(PFErrorRef underlying) {
  PFValue::Dictionary userInfo;
  if (underlying) userInfo[PFUnderlyingErrorKey] = PFErrorValue(underlying);
  return KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost, std::move(userInfo));
}

// False both when the message cannot be encoded and when the transport does not take the frame;
// the caller cannot tell which.
bool sendWire(const KXTTransportRef& transport, const Wire& message) {
  auto frame = message.frameData();
  return frame && transport->sendFrame(std::move(*frame));
}

// Dials and secures one connection; completes once.
class TLSDial : public KXTTransportDelegate, public std::enable_shared_from_this<TLSDial> {
 public:
  TLSDial(LSKIdentityRef identity, LSKCertificateRef anchor, LSKRelayonServiceClient::TransportCompletion completion)
      : identity_(std::move(identity)), anchor_(std::move(anchor)), completion_(std::move(completion)) {}

  void start(const std::string& host, unsigned short port) {
    // A deliberate cycle: the caller drops its reference right after this call and the callback
    // below is weak, so nothing else keeps the dial alive. `finish` breaks the cycle.
    self_ = shared_from_this();  // alive until it completes
    std::weak_ptr<TLSDial> weak = self_;
    KXTRemoteConnection::connectToHostPort(host, port, nullptr,
                                           [weak](std::shared_ptr<KXTRemoteConnection> connection, PFErrorRef error) {
                                             auto self = weak.lock();
                                             if (!self) return;
                                             if (!connection) return self->finish(nullptr, error);
                                             connection->secureUsingClientIdentityAnchorCertificates(
                                                 self->identity_, {self->anchor_});
                                             self->transport_ = KXTRemoteTransport::transportWithConnection(connection);
                                             // The delegate is in place before the transport is
                                             // resumed, so neither the connect nor an interruption
                                             // can go by unheard.
                                             self->transport_->setDelegate(self);
                                             self->transport_->resume();
                                           });
  }
  void transportDidConnect(const std::shared_ptr<KXTRemoteTransport>& transport) override {
    // The dial lets go of the transport before handing it on, so a later interruption does not
    // come back here.
    transport->setDelegate({});
    finish(transport, nullptr);
  }
  void transportDidInterruptWithError(const std::shared_ptr<KXTRemoteTransport>& transport,
                                      const PFErrorRef& error) override {
    transport->setDelegate({});
    transport->invalidate();
    finish(nullptr, error);
  }

 private:
  // Both members are emptied before the completion runs, so a second call finds nothing to report.
  // `keep` holds the object until this method returns, since `self_` may have been the last
  // reference to it. Resetting `transport_` does not lose a successful transport, which the
  // parameter still holds.
  void finish(KXTTransportRef transport, PFErrorRef error) {
    auto completion = std::exchange(completion_, nullptr);
    auto keep = std::exchange(self_, nullptr);
    transport_.reset();
    if (completion) completion(std::move(transport), std::move(error));
  }
  LSKIdentityRef identity_;
  LSKCertificateRef anchor_;
  LSKRelayonServiceClient::TransportCompletion completion_;
  std::shared_ptr<KXTRemoteTransport> transport_;
  std::shared_ptr<TLSDial> self_;
};
}  // namespace

// --- One spliced connection being joined -------------------------------------

class LSKRelayonServiceClient::Join : public std::enable_shared_from_this<Join> {
 public:
  Join(std::string connectionIdentifier, std::string peer, std::string account, TransportCompletion completion)
      : connectionIdentifier_(std::move(connectionIdentifier)),
        peer_(std::move(peer)),
        account_(std::move(account)),
        completion_(std::move(completion)) {}

  // Sends a Join as soon as the connector delivers a transport and waits for Spliced. The timer,
  // the connector, the transport's end and the caller's cancel can each finish the join; the first
  // one wins. The single timeout covers the dial as well as the wait for the peer. `ended` runs
  // once when the join is over, also after a cancel.
  void start(const Connector& connector, double timeout, std::function<void()> ended) {
    ended_ = std::move(ended);
    std::weak_ptr<Join> weak = shared_from_this();
    timer_ = PFRunLoop::main().scheduleTimer(timeout, [weak] {
      if (auto self = weak.lock())
        self->finish(nullptr, LSKErrorWithCodeAndUserInfo(LSKErrorTimedOut,
                                                           {{PFLocalizedFailureReasonErrorKey, "the peer did not join"}}));
    });
    connector([weak](KXTTransportRef transport, PFErrorRef error) {
      auto self = weak.lock();
      // The join may have timed out or been cancelled while the connector was still dialing.
      // Nobody would own the transport then, so it is closed here.
      if (!self || !self->completion_) {
        if (transport) transport->close();
        return;
      }
      if (!transport) return self->finish(nullptr, error ? error : lostError(nullptr));
      self->transport_ = transport;
      // The handlers are installed before the Join goes out, so its answer has somewhere to
      // arrive.
      transport->open(
          [weak](PFData frame) {
            if (auto self = weak.lock()) self->frame(frame);
          },
          [weak](PFErrorRef error) {
            if (auto self = weak.lock()) self->finish(nullptr, lostError(error));
          });
      Wire join;
      join.type = Wire::Type::Join;
      join.connectionIdentifier = self->connectionIdentifier_;
      join.peer = self->peer_;
      join.account = self->account_;
      if (!sendWire(transport, join)) self->finish(nullptr, LSKInvalidParameterError("peer"));
    });
  }

  // Abandoned by its caller: no completion.
  void cancel() { finish(nullptr, KXTErrorWithCodeAndUserInfo(KXTErrorCancelled), false); }
  // Unlike `cancel`, this reports the error to the completion.
  void fail(PFErrorRef error) { finish(nullptr, std::move(error)); }

 private:
  // Expects exactly one answer. Spliced counts only if it names both this connection and this
  // peer; a Goodbye gives its own error, and anything else, an unreadable frame included, is a
  // refusal.
  void frame(const PFData& data) {
    auto message = Wire::messageWithFrameData(data);
    if (message && message->type == Wire::Type::Spliced && message->connectionIdentifier == connectionIdentifier_ &&
        message->peer == peer_) {
      // A copy of its own, because `finish` resets `transport_`.
      KXTTransportRef transport = transport_;
      // The peer's frames wait for the next holder.
      transport->setReadingPaused(true);
      return finish(transport, nullptr);
    }
    if (message && message->type == Wire::Type::Goodbye) return finish(nullptr, errorOfGoodbye(*message));
    finish(nullptr, LSKErrorWithCodeAndUserInfo(LSKErrorRelayonRefused,
                                                {{PFLocalizedFailureReasonErrorKey, "unexpected answer to a join"}}));
  }

  // An empty `completion_` marks the join as finished, so only the first call has an effect.
  // Without a transport to hand over, the one held is closed; with one, ownership passes to the
  // completion. `ended` comes last and runs even when `report` is false, because it takes the join
  // out of the client's `joins_`.
  void finish(KXTTransportRef transport, PFErrorRef error, bool report = true) {
    auto completion = std::exchange(completion_, nullptr);
    if (!completion) return;
    if (timer_) timer_->cancel();
    if (!transport && transport_) transport_->close();
    transport_.reset();
    auto ended = std::exchange(ended_, nullptr);
    if (report) completion(std::move(transport), std::move(error));
    if (ended) ended();
  }

  std::string connectionIdentifier_, peer_, account_;
  TransportCompletion completion_;
  KXTTransportRef transport_;
  PFCancelableRef timer_;
  std::function<void()> ended_;
};

// --- The client -----------------------------------------------------------------

LSKRelayonServiceClient::LSKRelayonServiceClient(Connector connector) : connector_(std::move(connector)) {
  PF_PARAMETER_ASSERT(connector_ != nullptr);
  retryDelay_ = timeouts_.retryMinimum;
}

// Only closes the session. Reporting to completions that are still waiting is the work of
// `invalidate`.
LSKRelayonServiceClient::~LSKRelayonServiceClient() {
  if (session_) session_->close();
}

// The connector makes a new TLSDial on each call, so the session and every join get a connection
// of their own with the same identity and anchor. The dial keeps itself alive until it completes.
std::shared_ptr<LSKRelayonServiceClient> LSKRelayonServiceClient::clientWithHostPort(
    const std::string& host, unsigned short port, LSKIdentityRef identity, LSKCertificateRef serviceCertificate) {
  PF_PARAMETER_ASSERT(identity != nullptr);
  PF_PARAMETER_ASSERT(serviceCertificate != nullptr);
  return std::make_shared<LSKRelayonServiceClient>(
      [host, port, identity, serviceCertificate](TransportCompletion completion) {
        std::make_shared<TLSDial>(identity, serviceCertificate, std::move(completion))->start(host, port);
      });
}

std::shared_ptr<LSKRelayonServiceClient> LSKRelayonServiceClient::clientWithConfiguration(
    const LSKRelayonServiceConfiguration& configuration) {
  return clientWithHostPort(configuration.host, configuration.port, configuration.accountIdentity,
                            configuration.serviceCertificate);
}

// Reads the configuration on each call and hands out the same client while it stays the same. When
// it changes or is gone, the old client is invalidated, which also cancels the work of anyone
// still holding it.
std::shared_ptr<LSKRelayonServiceClient> LSKRelayonServiceClient::sharedClient(PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  static std::shared_ptr<LSKRelayonServiceClient> client;
  static std::string madeFor;
  auto configuration = LSKRelayonServiceConfiguration::currentConfiguration(error);
  if (!configuration) {
    if (client) client->invalidate();
    client.reset();
    madeFor.clear();
    return nullptr;
  }
  // Covers all four values the client is built from, the certificates by fingerprint. Changing
  // just the port from 4000 to 4001 gives another key and so a new client.
  const std::string key = PFFormat("%@:%u/%@/%@", configuration->host, static_cast<unsigned>(configuration->port),
                                   configuration->serviceCertificate->fingerprint(),
                                   configuration->accountIdentity->certificate()->fingerprint());
  if (!client || key != madeFor) {
    if (client) client->invalidate();
    client = clientWithConfiguration(*configuration);
    madeFor = key;
  }
  return client;
}

void LSKRelayonServiceClient::startSession() {
  // Does nothing while a session is being set up or is ready, so callers need not check the state
  // first.
  if (invalidated_ || state_ != State::Idle) return;
  if (reconnectTimer_) reconnectTimer_->cancel();
  reconnectTimer_.reset();
  state_ = State::Connecting;
  // Both a start and an end raise the number. If this attempt is 5, its end makes it 6 and the
  // next start 7, so a callback still holding 5 matches neither.
  const std::uint64_t attempt = ++attempt_;
  std::weak_ptr<LSKRelayonServiceClient> weak = weakAs<LSKRelayonServiceClient>();
  // Runs from the dial until the Welcome, so a service that accepts the connection but stays
  // silent also times out.
  sessionTimer_ = PFRunLoop::main().scheduleTimer(timeouts_.connect, [weak, attempt] {
    if (auto self = weak.lock())
      self->sessionDidEnd(attempt, LSKErrorWithCodeAndUserInfo(LSKErrorTimedOut,
                                                               {{PFLocalizedFailureReasonErrorKey, "no answer from the relay service"}}));
  });
  connector_([weak, attempt](KXTTransportRef transport, PFErrorRef error) {
    if (auto self = weak.lock())
      self->sessionDidConnect(attempt, std::move(transport), std::move(error));
    else if (transport)
      transport->close();
  });
}

void LSKRelayonServiceClient::sessionDidConnect(std::uint64_t attempt, KXTTransportRef transport, PFErrorRef error) {
  // The attempt may have timed out or been invalidated during the dial; its transport is closed,
  // not adopted.
  if (attempt != attempt_ || state_ != State::Connecting) {
    if (transport) transport->close();
    return;
  }
  if (!transport) return sessionDidEnd(attempt, error ? error : lostError(nullptr));
  session_ = transport;
  // Set before the transport is opened, so that a Welcome is always met in the state that accepts
  // it.
  state_ = State::AwaitingWelcome;
  std::weak_ptr<LSKRelayonServiceClient> weak = weakAs<LSKRelayonServiceClient>();
  transport->open(
      [weak, attempt](PFData frame) {
        if (auto self = weak.lock()) self->sessionFrame(attempt, frame);
      },
      [weak, attempt](PFErrorRef error) {
        if (auto self = weak.lock()) self->sessionDidEnd(attempt, lostError(error));
      });
  Wire hello;
  hello.type = Wire::Type::Hello;
  // The result is not looked at: if no Welcome follows, the timer from `startSession` ends the
  // attempt.
  sendWire(transport, hello);
}

// Handles one frame of the current session. A case that returns has dealt with its frame; one that
// breaks falls to the end of the method, where the frame counts as unexpected and ends the
// session.
void LSKRelayonServiceClient::sessionFrame(std::uint64_t attempt, const PFData& frame) {
  if (attempt != attempt_) return;
  auto message = Wire::messageWithFrameData(frame);
  if (!message)
    return sessionDidEnd(attempt, LSKErrorWithCodeAndUserInfo(LSKErrorRelayonRefused,
                                                              {{PFLocalizedFailureReasonErrorKey, "malformed frame"}}));
  switch (message->type) {
    case Wire::Type::Welcome:
      // A second Welcome in one session is unexpected and ends it.
      if (state_ != State::AwaitingWelcome) break;
      if (sessionTimer_) sessionTimer_->cancel();
      sessionTimer_.reset();
      state_ = State::Ready;
      // The service tells the client its account here; `openConnection` later puts it into each
      // Join.
      address_ = message->account;
      // A session that got this far starts the backoff anew, so its loss is followed by the
      // shortest delay.
      retryDelay_ = timeouts_.retryMinimum;
      relayonServiceClientLogger().info("Relay session ready");
      // Messages queued during the connect go out before the observers hear of the session, hence
      // ahead of anything an observer sends in response.
      flushOutgoing();
      return tellSessionObservers(nullptr);
    case Wire::Type::Goodbye: return sessionDidEnd(attempt, errorOfGoodbye(*message));
    case Wire::Type::Deliver:
      if (state_ == State::Ready) return didReceive(*message);
      break;
    case Wire::Type::Accepted:
    case Wire::Type::Refused: {
      auto it = awaiting_.find(message->messageIdentifier);
      // An answer to an identifier that is not waiting is ignored and does not end the session.
      if (it == awaiting_.end()) return;
      auto completion = std::move(it->second);
      // Erased before the completion runs, since that may send another message and so change the
      // map.
      awaiting_.erase(it);
      PFErrorRef error;
      if (message->type == Wire::Type::Refused) {
        PFValue::Dictionary userInfo;
        if (!message->reason.empty()) userInfo[PFLocalizedFailureReasonErrorKey] = message->reason;
        error = LSKErrorWithCodeAndUserInfo(message->code ? message->code : LSKErrorRelayonRefused, std::move(userInfo));
      }
      if (completion) completion(error);
      return;
    }
    default: break;
  }
  sessionDidEnd(attempt, LSKErrorWithCodeAndUserInfo(LSKErrorRelayonRefused,
                                                     {{PFLocalizedFailureReasonErrorKey, "unexpected frame"}}));
}

void LSKRelayonServiceClient::didReceive(const LSKRelayonWireMessage& message) {
  // Observers may come and go while told.
  std::vector<MessageObserver> observers;
  observers.reserve(observers_.size());
  // The copy settles who is told: an observer removed during the round still gets this message,
  // and one added during it waits for the next.
  for (const auto& [identifier, observer] : observers_) observers.push_back(observer);
  for (const auto& observer : observers) observer(message.from, message.to, message.body);
}

// Ends the session once for a given attempt. The state is idle and the number raised before
// anything is closed or reported, so the end that closing may cause is ignored, and a completion
// that sends a new message can start a new session at once. A reconnect timer planned after that
// finds the state no longer idle, and `startSession` returns.
void LSKRelayonServiceClient::sessionDidEnd(std::uint64_t attempt, PFErrorRef error) {
  if (attempt != attempt_ || state_ == State::Idle) return;
  relayonServiceClientLogger().info("Relay session ended: %{public}@", PFVerboseDescription(error, "closed"));
  state_ = State::Idle;
  ++attempt_;  // late frames and ends of this session are ignored
  if (sessionTimer_) sessionTimer_->cancel();
  sessionTimer_.reset();
  if (auto session = std::exchange(session_, nullptr)) session->close();
  failAll(error);
  scheduleReconnect();
  tellSessionObservers(error ? error : lostError(nullptr));
}

// A null error means the session is ready, any other that it ended.
void LSKRelayonServiceClient::tellSessionObservers(const PFErrorRef& error) {
  // Observers may come and go while told.
  std::vector<SessionObserver> observers;
  observers.reserve(sessionObservers_.size());
  for (const auto& [identifier, observer] : sessionObservers_) observers.push_back(observer);
  for (const auto& observer : observers) observer(error);
}

// Does not start a session and does not report the present state; the observer hears from the next
// change on. Identifiers come from the same counter as those of message observers, though the maps
// are separate.
PFCancelableRef LSKRelayonServiceClient::addSessionObserver(SessionObserver observer) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(observer != nullptr);
  const std::uint64_t identifier = nextObserver_++;
  sessionObservers_[identifier] = std::move(observer);
  std::weak_ptr<LSKRelayonServiceClient> weak = weakAs<LSKRelayonServiceClient>();
  return PFMakeCancelable([weak, identifier] {
    if (auto self = weak.lock()) self->sessionObservers_.erase(identifier);
  });
}

// Both queues are emptied before the first completion runs, so a message sent from within one
// lands in the new queue and does not fail with the old ones.
void LSKRelayonServiceClient::failAll(const PFErrorRef& error) {
  auto outgoing = std::exchange(outgoing_, {});
  auto awaiting = std::exchange(awaiting_, {});
  for (auto& message : outgoing)
    if (message.completion) message.completion(error);
  for (auto& [identifier, completion] : awaiting)
    if (completion) completion(error);
}

// Reconnects only while someone observes messages; without observers the next `sendMessage` starts
// a session itself. The delay in use is the one before doubling: with a minimum of 1 and a maximum
// of 60 the waits are 1, 2, 4, 8, 16, 32, then 60, as 64 is capped.
void LSKRelayonServiceClient::scheduleReconnect() {
  if (invalidated_ || observers_.empty() || reconnectTimer_) return;
  std::weak_ptr<LSKRelayonServiceClient> weak = weakAs<LSKRelayonServiceClient>();
  const double delay = retryDelay_;
  retryDelay_ = std::min(timeouts_.retryMaximum, retryDelay_ * 2);
  reconnectTimer_ = PFRunLoop::main().scheduleTimer(delay, [weak] {
    auto self = weak.lock();
    if (!self) return;
    self->reconnectTimer_.reset();
    // The last observer may have left during the wait.
    if (!self->observers_.empty()) self->startSession();
  });
}

void LSKRelayonServiceClient::flushOutgoing() {
  // The state is checked on every round because a completion called below may end the session, for
  // instance through `invalidate`, and `session_` is then null.
  while (state_ == State::Ready && !outgoing_.empty()) {
    Outgoing message = std::move(outgoing_.front());
    outgoing_.pop_front();
    Wire send;
    send.type = Wire::Type::Send;
    send.messageIdentifier = nextMessageIdentifier_++;
    send.to = message.to;
    send.from = message.from;
    send.body = std::move(message.body);
    PFErrorRef error;
    auto frame = send.frameData(&error);
    // Only this message fails, and the loop goes on with the next. If the encoder gave no error,
    // as when the transport did not take the frame, the error names "body".
    if (!frame || !session_->sendFrame(std::move(*frame))) {
      if (message.completion) message.completion(error ? error : LSKInvalidParameterError("body"));
      continue;
    }
    // From here on the completion waits for Accepted or Refused with this identifier, or for
    // `failAll` when the session ends.
    awaiting_[send.messageIdentifier] = std::move(message.completion);
  }
}

// Queues the message and sends it at once if the session is ready. Otherwise it waits for the
// Welcome, and `startSession` dials now even if a reconnect was planned for later.
void LSKRelayonServiceClient::sendMessage(const std::string& to, const PFValue::Dictionary& body,
                                          const std::string& from, std::function<void(PFErrorRef error)> completion) {
  PF_ASSERT_MAIN_THREAD();
  // Failures found before queuing are reported through the main run loop, not from inside this
  // call. It moves the completion away, so it can be used once, and each use below returns
  // directly.
  auto failSoon = [&completion](PFErrorRef error) {
    PFRunLoop::main().performBlock([completion = std::move(completion), error] {
      if (completion) completion(error);
    });
  };
  if (invalidated_) return failSoon(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  if (!Wire::isValidAddress(to)) return failSoon(LSKInvalidParameterError("destinationAddress"));
  // An empty `from` is allowed and goes to the service as it is.
  if (!from.empty() && !Wire::isValidAddress(from)) return failSoon(LSKInvalidParameterError("sourceAddress"));
  // Queued and unanswered messages count together: with a limit of 10, 4 queued and 6 awaiting an
  // answer refuse the next one.
  if (outgoing_.size() + awaiting_.size() >= kMaximumPendingMessages)
    return failSoon(LSKErrorWithCodeAndUserInfo(LSKErrorRelayonQueueFull));
  outgoing_.push_back({to, from, body, std::move(completion)});
  if (state_ == State::Ready) return flushOutgoing();
  startSession();
}

// Observing is what keeps a session wanted: it starts one here and lets `scheduleReconnect` bring
// it back. Cancelling the last observer does not close a running session, it only stops the
// reconnects.
PFCancelableRef LSKRelayonServiceClient::addMessageObserver(MessageObserver observer) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(observer != nullptr);
  const std::uint64_t identifier = nextObserver_++;
  observers_[identifier] = std::move(observer);
  startSession();
  std::weak_ptr<LSKRelayonServiceClient> weak = weakAs<LSKRelayonServiceClient>();
  return PFMakeCancelable([weak, identifier] {
    if (auto self = weak.lock()) self->observers_.erase(identifier);
  });
}

// Works over a connection of its own and does not need the session to be ready. The Join carries
// the account of the last Welcome this client received.
PFCancelableRef LSKRelayonServiceClient::openConnection(const std::string& connectionIdentifier,
                                                        const std::string& peer, TransportCompletion completion) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(completion != nullptr);
  const std::uint64_t identifier = nextJoin_++;
  auto join = std::make_shared<Join>(connectionIdentifier, peer, address_, std::move(completion));
  // Entered before the start, because a connector that answers at once may finish the join inside
  // `start`, and the `ended` callback must find the entry to erase. The map owns the join; the
  // callbacks and the returned handle refer to it weakly.
  joins_[identifier] = join;
  std::weak_ptr<LSKRelayonServiceClient> weak = weakAs<LSKRelayonServiceClient>();
  join->start(connector_, timeouts_.join, [weak, identifier] {
    if (auto self = weak.lock()) self->joins_.erase(identifier);
  });
  std::weak_ptr<Join> weakJoin = join;
  // Cancelling ends the join without calling its completion, and does nothing once the join is
  // over.
  return PFMakeExplicitCancelable([weakJoin] {
    if (auto join = weakJoin.lock()) join->cancel();
  });
}

// Final: `invalidated_` is set first, so nothing called from here can start a session, plan a
// reconnect or queue a message. The observers are cleared before the session ends and so do not
// hear of it, while the completions of messages and joins get KXTErrorCancelled.
void LSKRelayonServiceClient::invalidate() {
  PF_ASSERT_MAIN_THREAD();
  if (invalidated_) return;
  invalidated_ = true;
  observers_.clear();
  sessionObservers_.clear();
  if (reconnectTimer_) reconnectTimer_->cancel();
  reconnectTimer_.reset();
  const std::uint64_t attempt = attempt_;
  if (state_ != State::Idle) sessionDidEnd(attempt, KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  // Taken out of the member first, because each failing join erases itself from `joins_` and would
  // disturb the loop.
  auto joins = std::exchange(joins_, {});
  for (auto& [identifier, join] : joins) join->fail(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  failAll(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
}

std::string LSKRelayonServiceClient::description() const {
  // Indexed by the value of `state_`, so the names must keep the order of the State enumeration.
  static const char* names[] = {"idle", "connecting", "awaiting welcome", "ready"};
  return PFFormat("<%@: %p { session = %@, waiting = %ld, joins = %ld }>", className(), static_cast<const void*>(this),
                  names[static_cast<int>(state_)], static_cast<long>(outgoing_.size() + awaiting_.size()),
                  static_cast<long>(joins_.size()));
}
