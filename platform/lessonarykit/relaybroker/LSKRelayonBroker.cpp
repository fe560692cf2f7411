/*
 * Relays messages and byte streams between accounts, each connection being tied to the account its
 * certificate names. TLSFront secures incoming connections and hands them to
 * acceptTransportForAccount; the first frame then makes a connection a session (Hello), whose Send
 * frames are delivered or queued, or a join, which waits for its peer and is spliced to it.
 * Connections live in connections_ under a number, and callbacks carry that number and look it up
 * again, since a connection may be gone by then. Counts, queue and rate limit are kept per account
 * in accountStates_, and removeConnection is where an ending connection gives its share back.
 */
#include "platform/lessonarykit/relaybroker/LSKRelayonBroker.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTRemoteConnection.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTRemoteTransportDelegate.h"
#include "platform/lessonarykit/LSKError.h"

namespace {
const PFLogger& relayonBrokerLogger() {
  static const PFLogger log("LessonaryKit", "RelayonBroker");
  return log;
}
using Wire = LSKRelayonWireMessage;
}  // namespace

// --- The TLS front: authenticates each connection by its certificate --------

class LSKRelayonBroker::TLSFront : public KXTTransportDelegate, public std::enable_shared_from_this<TLSFront> {
 public:
  // The broker owns the front, so the front refers back to it weakly.
  TLSFront(std::weak_ptr<LSKRelayonBroker> broker, LSKIdentityRef identity)
      : broker_(std::move(broker)), identity_(std::move(identity)) {}

  // Call it on a front already held by a shared pointer, since shared_from_this needs one. On
  // failure the listener stays null and error tells why.
  [[nodiscard]] bool listen(const std::string& address, unsigned short port, PFErrorRef* error) {
    std::weak_ptr<TLSFront> weak = shared_from_this();
    auto options = std::make_shared<KXTRemoteConnectionSocketOptions>();
    options->setKeepAliveEnabled(true);
    // With the usual TCP keep-alive meaning, a peer gone silent is given up after about 30 + 3 ×
    // 10 = 60 seconds.
    options->setKeepAliveDelay(30);
    options->setKeepAliveInterval(10);
    options->setKeepAliveCount(3);
    options->setAdaptiveWriteTimeout(30);
    listener_ = KXTTCPListener::listenForConnectionsOnAddressPort(
        address, port, options,
        [weak](std::shared_ptr<KXTRemoteConnection> connection) {
          if (auto self = weak.lock()) self->accept(connection);
        },
        error);
    return listener_ != nullptr;
  }

  unsigned short port() const { return listener_ ? listener_->port() : 0; }

  void invalidate() {
    if (listener_) listener_->invalidate();
    listener_.reset();
    // The set is emptied before the loop because invalidating a transport may report an
    // interruption, which erases from securing_ and would disturb the iteration.
    auto securing = std::exchange(securing_, {});
    for (auto& transport : securing) transport->invalidate();
  }

  void accept(const std::shared_ptr<KXTRemoteConnection>& connection) {
    auto broker = broker_.lock();
    if (!broker) return;
    std::vector<KXTTLSCertificateRef> trusted;
    // The list is built anew for each connection, so a change to the account table counts from the
    // next connection on.
    for (const auto& certificate : broker->accounts()->allCertificates()) trusted.push_back(certificate);
    // Only the table's certificates are trusted; an unknown one raises the
    // trust decision, which nobody here answers, so it is refused.
    connection->secureUsingServerIdentityTrustedCertificates(identity_, std::move(trusted));
    auto transport = KXTRemoteTransport::transportWithConnection(connection);
    transport->setDelegate(weak_from_this());
    // The set keeps the transport while it is being secured, as its delegate link is weak. It is
    // entered before resume, so the callbacks find it there.
    securing_.insert(transport);
    transport->resume();
  }

  void transportDidConnect(const std::shared_ptr<KXTRemoteTransport>& transport) override {
    securing_.erase(transport);
    // From here on the broker follows the transport through the handlers it passes to open, so the
    // front stops listening to it.
    transport->setDelegate({});
    auto broker = broker_.lock();
    const auto& trust = transport->peerTrust();
    // A broker already gone, a peer without trust information and a certificate without an account
    // all end in the same refusal.
    auto address = broker && trust ? broker->accounts()->addressForCertificateFingerprint(trust->leafCertificateFingerprint())
                                   : std::nullopt;
    if (!address) {
      relayonBrokerLogger().error("Refusing %{public}@: its certificate names no account", transport->name());
      transport->invalidate();
      return;
    }
    broker->acceptTransportForAccount(transport, *address);
  }

  void transportDidInterruptWithError(const std::shared_ptr<KXTRemoteTransport>& transport,
                                      const PFErrorRef& error) override {
    relayonBrokerLogger().info("Connection %{public}@ did not secure: %{public}@", transport->name(),
                  PFVerboseDescription(error, "ended"));
    securing_.erase(transport);
    transport->invalidate();
  }

 private:
  std::weak_ptr<LSKRelayonBroker> broker_;
  LSKIdentityRef identity_;
  std::shared_ptr<KXTTCPListener> listener_;
  std::set<std::shared_ptr<KXTRemoteTransport>> securing_;
};

// --- The broker ---------------------------------------------------------------

LSKRelayonBroker::LSKRelayonBroker(std::shared_ptr<LSKRelayonBrokerAccountTable> accounts, Limits limits)
    : accounts_(std::move(accounts)), limits_(limits) {
  PF_PARAMETER_ASSERT(accounts_ != nullptr);
}

LSKRelayonBroker::~LSKRelayonBroker() { invalidate(); }

bool LSKRelayonBroker::listenOnAddressPort(const std::string& address, unsigned short port, LSKIdentityRef identity,
                                           PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(identity != nullptr);
  auto front = std::make_shared<TLSFront>(sharedAs<LSKRelayonBroker>(),
                                          std::move(identity));
  // The new front must be listening before the old one is invalidated: if it fails, the old one
  // goes on serving.
  if (!front->listen(address, port, error)) return false;
  if (front_) front_->invalidate();
  front_ = std::move(front);
  relayonBrokerLogger().info("Relay broker listening on %{public}@ port %u", address, static_cast<unsigned>(front_->port()));
  return true;
}

unsigned short LSKRelayonBroker::port() const { return front_ ? front_->port() : 0; }

void LSKRelayonBroker::invalidate() {
  if (front_) front_->invalidate();
  front_.reset();
  // The map is emptied first, so an end reported while a transport closes finds no connection and
  // changes no counts. The connections get no Goodbye, and queued messages, rate limits and
  // cut-offs are forgotten with accountStates_.
  auto connections = std::exchange(connections_, {});
  for (auto& [identifier, connection] : connections) {
    if (connection.timer) connection.timer->cancel();
    connection.transport->close();
  }
  waitingJoins_.clear();
  accountStates_.clear();
  spliceCount_ = 0;
}

void LSKRelayonBroker::acceptTransportForAccount(const KXTTransportRef& transport, const std::string& address) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(transport != nullptr);
  // Numbers are handed out in rising order and not reused, so a late callback of an ended
  // connection cannot reach a newer one.
  const std::uint64_t identifier = nextIdentifier_++;
  Connection& connection = connections_[identifier];
  connection.identifier = identifier;
  connection.transport = transport;
  connection.account = address;

  std::weak_ptr<LSKRelayonBroker> weak = weakAs<LSKRelayonBroker>();
  transport->open(
      [weak, identifier](PFData frame) {
        if (auto self = weak.lock()) self->handleFrame(identifier, std::move(frame));
      },
      [weak, identifier](PFErrorRef) {
        if (auto self = weak.lock()) self->handleEnd(identifier);
      });
  // These checks come after open because the refusal itself is a Goodbye frame sent over the
  // transport.
  if (!accounts_->hasAccount(address)) return sendGoodbyeAndClose(identifier, LSKErrorRelayonAccountUnknown, "unknown account");
  if (isAccountCutOff(address))
    return sendGoodbyeAndClose(identifier, LSKErrorRelayonAccountCutOff, "cut off for sending too much");
  connection.timer = PFRunLoop::main().scheduleTimer(limits_.helloTimeout, [weak, identifier] {
    auto self = weak.lock();
    if (!self) return;
    auto it = self->connections_.find(identifier);
    // The state is tested as well: a connection that has said its hello or join must not be closed
    // for lacking one.
    if (it != self->connections_.end() && it->second.state == State::AwaitingHello)
      self->sendGoodbyeAndClose(identifier, LSKErrorTimedOut, "no hello");
  });
}

void LSKRelayonBroker::handleFrame(std::uint64_t identifier, PFData frame) {
  auto it = connections_.find(identifier);
  if (it == connections_.end()) return;
  Connection& connection = it->second;
  // Spliced frames are passed on unread. They belong to the two ends and need not be wire
  // messages, so this must come before the parsing.
  if (connection.state == State::Spliced) return forward(connection, std::move(frame));

  auto message = Wire::messageWithFrameData(frame);
  if (!message) return sendGoodbyeAndClose(identifier, LSKErrorRelayonRefused, "malformed frame");
  switch (connection.state) {
    case State::AwaitingHello: return handleFirstFrame(connection, *message);
    case State::Session:
      if (message->type != Wire::Type::Send)
        return sendGoodbyeAndClose(identifier, LSKErrorRelayonRefused, "unexpected frame");
      return handleSend(connection, *message);
    case State::Joining:
      // Nothing may come before the peer joins.
      return sendGoodbyeAndClose(identifier, LSKErrorRelayonRefused, "unexpected frame");
    case State::Spliced: return;
  }
}

void LSKRelayonBroker::handleFirstFrame(Connection& connection, const LSKRelayonWireMessage& message) {
  const std::uint64_t identifier = connection.identifier;
  if (message.type != Wire::Type::Hello && message.type != Wire::Type::Join)
    return sendGoodbyeAndClose(identifier, LSKErrorRelayonRefused, "expected hello or join");
  // A claim is checked, never believed.
  if (!message.account.empty() && message.account != connection.account) {
    relayonBrokerLogger().error("Connection %ld claims another account than its certificate's", static_cast<long>(identifier));
    return sendGoodbyeAndClose(identifier, LSKErrorRelayonRefused, "claims another account");
  }
  // The hello wait is over for both kinds of first frame. A join that has to wait gets a timer of
  // its own in handleJoin.
  if (connection.timer) connection.timer->cancel();
  connection.timer.reset();
  if (message.type == Wire::Type::Join) return handleJoin(connection, message);

  Account& account = accountState(connection.account);
  if (account.sessions.size() >= limits_.sessionsPerAccount)
    return sendGoodbyeAndClose(identifier, LSKErrorRelayonRefused, "too many sessions");
  connection.state = State::Session;
  account.sessions.insert(identifier);
  Wire welcome;
  welcome.type = Wire::Type::Welcome;
  welcome.account = connection.account;
  // Welcome goes out before the queued messages, so the device sees its session confirmed before
  // the first Deliver.
  sendToConnection(connection, welcome);
  // What waited for the account goes to its first device.
  dropExpired(account);
  while (!account.queue.empty()) {
    Queued queued = std::move(account.queue.front());
    account.queue.pop_front();
    // The size is taken off while the frame is still whole; the next line moves it away.
    account.queuedBytes -= queued.frame.size();
    connection.transport->sendFrame(std::move(queued.frame));
  }
}

// A token bucket: time refills it up to the burst, and each message costs one token. With a burst
// of 10 and 2 tokens a second, an account left with 0.5 has 2.5 a second later and 1.5 after
// sending, while a long pause gives 10 and no more. False means the message is over the limit.
bool LSKRelayonBroker::takeToken(Account& account) {
  const double now = PFRunLoop::main().now();
  // A negative count marks an account that has not sent yet, which starts with a full bucket.
  // Spending needs at least 1 token, so it does not bring the mark back.
  if (account.tokens < 0) {
    account.tokens = limits_.messageBurst;
    account.refilled = now;
  }
  account.tokens = std::min(limits_.messageBurst, account.tokens + (now - account.refilled) * limits_.messagesPerSecond);
  account.refilled = now;
  if (account.tokens < 1.0) return false;
  account.tokens -= 1.0;
  return true;
}

void LSKRelayonBroker::cutOff(const std::string& address) {
  Account& account = accountState(address);
  // The time is kept with the account, not the connection, so connecting again does not lift the
  // cut-off: acceptTransportForAccount refuses until it has passed.
  account.cutOffUntil = PFRunLoop::main().now() + limits_.cutOffDuration;
  relayonBrokerLogger().error("Cutting off %{private}@ for %.0f seconds: it sends too much", address, limits_.cutOffDuration);
  // A copy, because closing a session erases it from account.sessions. Joins and splices of the
  // account are left running.
  std::vector<std::uint64_t> sessions(account.sessions.begin(), account.sessions.end());
  for (std::uint64_t session : sessions)
    sendGoodbyeAndClose(session, LSKErrorRelayonAccountCutOff, "cut off for sending too much");
}

bool LSKRelayonBroker::isAccountCutOff(const std::string& address) const {
  auto it = accountStates_.find(address);
  return it != accountStates_.end() && PFRunLoop::main().now() < it->second.cutOffUntil;
}

// Messages are queued in order of arrival, so the oldest is in front and the loop can stop at the
// first one young enough. With a lifetime of 60 at time 100, one queued at 39 goes and one queued
// at 40 stays. It runs before the queue is delivered and before it is added to, not on a timer.
void LSKRelayonBroker::dropExpired(Account& account) {
  const double oldest = PFRunLoop::main().now() - limits_.queuedMessageLifetime;
  while (!account.queue.empty() && account.queue.front().enqueued < oldest) {
    account.queuedBytes -= account.queue.front().frame.size();
    account.queue.pop_front();
  }
}

void LSKRelayonBroker::handleSend(Connection& connection, const LSKRelayonWireMessage& message) {
  // Number and account are copied because the connection may be closed and destroyed before this
  // method ends.
  const std::uint64_t identifier = connection.identifier;
  const std::string sender = connection.account;
  Account& senderAccount = accountState(sender);
  // The token is spent before anything else is checked, so refused messages count against the
  // limit too. Going over it closes the account's sessions, this one included, hence the return
  // without an answer.
  if (!takeToken(senderAccount)) return cutOff(sender);

  Wire answer;
  answer.messageIdentifier = message.messageIdentifier;
  // Valid only up to the delivery loop below, which may destroy the connection this refers to.
  auto refuse = [&](long code, const char* reason) {
    answer.type = Wire::Type::Refused;
    answer.code = code;
    answer.reason = reason;
    sendToConnection(connection, answer);
  };
  if (!message.from.empty() && message.from != sender) return refuse(LSKErrorRelayonRefused, "claims another sender");
  if (!accounts_->hasAccount(message.to)) return refuse(LSKErrorRelayonAccountUnknown, "unknown account");

  Wire deliver;
  deliver.type = Wire::Type::Deliver;
  deliver.from = sender;  // the authenticated account, whatever the frame said
  deliver.to = message.to;
  deliver.body = message.body;
  // Encoded once, for the queue or for all the receiver's sessions alike.
  auto frame = deliver.frameData();
  if (!frame) return refuse(LSKErrorRelayonRefused, "message cannot be relayed");

  Account& receiver = accountState(message.to);
  // Messages are stored only while the receiver has no session. Expired ones are dropped first so
  // that they do not take up room, then both the number and the total bytes must stay within their
  // limits.
  if (receiver.sessions.empty()) {
    dropExpired(receiver);
    if (receiver.queue.size() >= limits_.queuedMessagesPerAccount ||
        receiver.queuedBytes + frame->size() > limits_.queuedBytesPerAccount)
      return refuse(LSKErrorRelayonQueueFull, "queue full");
    // Counted before the frame is moved into the queue, as its size can no longer be relied on
    // afterwards.
    receiver.queuedBytes += frame->size();
    receiver.queue.push_back({std::move(*frame), PFRunLoop::main().now()});
  } else {
    // A copy, since closing a slow session erases it from receiver.sessions during the loop.
    std::vector<std::uint64_t> sessions(receiver.sessions.begin(), receiver.sessions.end());
    for (std::uint64_t session : sessions) {
      auto target = connections_.find(session);
      if (target == connections_.end()) continue;
      // Only a KXTRemoteTransport reports its unsent bytes; other transports are sent to without
      // this check.
      auto remote = std::dynamic_pointer_cast<KXTRemoteTransport>(target->second.transport);
      if (remote && remote->queuedWriteByteCount() > limits_.sessionWriteBytes) {
        // A device that does not read is closed rather than buffered for.
        sendGoodbyeAndClose(session, LSKErrorRelayonRefused, "not reading");
        continue;
      }
      target->second.transport->sendFrame(*frame);
    }
  }
  // Looked up again because an account may send to itself, and the loop may then have closed the
  // very session that sent.
  auto it = connections_.find(identifier);
  if (it == connections_.end()) return;  // the sender was the slow reader
  answer.type = Wire::Type::Accepted;
  sendToConnection(it->second, answer);
}

void LSKRelayonBroker::handleJoin(Connection& connection, const LSKRelayonWireMessage& message) {
  const std::uint64_t identifier = connection.identifier;
  if (!accounts_->hasAccount(message.peer))
    return sendGoodbyeAndClose(identifier, LSKErrorRelayonAccountUnknown, "unknown account");
  if (message.peer == connection.account)
    return sendGoodbyeAndClose(identifier, LSKErrorRelayonRefused, "cannot join itself");

  auto waiting = waitingJoins_.find(message.connectionIdentifier);
  if (waiting != waitingJoins_.end()) {
    auto other = connections_.find(waiting->second);
    // Both sides must name each other. If A waits under X for B, then B joining X for A is
    // spliced, while C joining X for A is refused and A goes on waiting.
    if (other != connections_.end() && other->second.account == message.peer && other->second.peer == connection.account) {
      connection.connectionIdentifier = message.connectionIdentifier;
      connection.peer = message.peer;
      // The second to arrive never enters Joining: it is not counted in joins and gets no timer.
      return splice(other->second, connection);
    }
    // Only the two named accounts may meet under one identifier.
    return sendGoodbyeAndClose(identifier, LSKErrorRelayonRefused, "connection identifier in use");
  }

  Account& account = accountState(connection.account);
  if (account.joins >= limits_.joinsPerAccount)
    return sendGoodbyeAndClose(identifier, LSKErrorRelayonRefused, "too many joins");
  if (account.splices >= limits_.splicesPerAccount)
    return sendGoodbyeAndClose(identifier, LSKErrorRelayonRefused, "too many connections");
  // Taken back by splice when the peer arrives, or by removeConnection when the wait ends without
  // it.
  ++account.joins;
  connection.state = State::Joining;
  connection.connectionIdentifier = message.connectionIdentifier;
  connection.peer = message.peer;
  waitingJoins_[message.connectionIdentifier] = identifier;
  std::weak_ptr<LSKRelayonBroker> weak = weakAs<LSKRelayonBroker>();
  // No state test is needed here, unlike for the hello: splice and removeConnection both cancel
  // this timer.
  connection.timer = PFRunLoop::main().scheduleTimer(limits_.joinTimeout, [weak, identifier] {
    if (auto self = weak.lock()) self->sendGoodbyeAndClose(identifier, LSKErrorTimedOut, "the peer did not join");
  });
}

// The first argument must be the end that waited: it alone has a waitingJoins_ entry, a counted
// join and a running timer to undo.
void LSKRelayonBroker::splice(Connection& first, Connection& second) {
  waitingJoins_.erase(first.connectionIdentifier);
  Account& firstAccount = accountState(first.account);
  if (firstAccount.joins) --firstAccount.joins;
  if (first.timer) first.timer->cancel();
  first.timer.reset();
  // Each end counts against its own account, whereas spliceCount_ counts the pair once.
  ++firstAccount.splices;
  ++accountState(second.account).splices;
  first.state = second.state = State::Spliced;
  first.partner = second.identifier;
  second.partner = first.identifier;
  ++spliceCount_;
  // Both ends are told before either one's next frame is handled, so Spliced comes ahead of
  // anything forwarded from the peer.
  for (Connection* end : {&first, &second}) {
    Wire spliced;
    spliced.type = Wire::Type::Spliced;
    spliced.connectionIdentifier = end->connectionIdentifier;
    spliced.peer = end->peer;
    sendToConnection(*end, spliced);
  }
  relayonBrokerLogger().info("Spliced connection %{public}@", first.connectionIdentifier);
}

void LSKRelayonBroker::forward(Connection& from, PFData frame) {
  auto partner = connections_.find(from.partner);
  if (partner == connections_.end()) return;
  const KXTTransportRef& to = partner->second.transport;
  if (!to->sendFrame(std::move(frame))) return;
  auto remote = std::dynamic_pointer_cast<KXTRemoteTransport>(to);
  // Up to the limit, and for transports that do not report their unsent bytes, the sender goes on
  // unhindered.
  if (!remote || remote->queuedWriteByteCount() <= limits_.spliceWriteBytes) return;
  // The far end reads slower than this end writes: this end waits.
  from.transport->setReadingPaused(true);
  std::weak_ptr<KXTTransport> reader = from.transport;
  // Reading resumes once the slow end has written what it held. The weak reference keeps this
  // handler from holding on to a transport whose connection has ended.
  remote->setWritesDrainedHandler([reader] {
    if (auto transport = reader.lock()) transport->setReadingPaused(false);
  });
}

void LSKRelayonBroker::handleEnd(std::uint64_t identifier) { removeConnection(identifier, false); }

void LSKRelayonBroker::sendToConnection(Connection& connection, const LSKRelayonWireMessage& message) {
  // A message that cannot be encoded is skipped without word to the caller.
  if (auto frame = message.frameData()) connection.transport->sendFrame(std::move(*frame));
}

// Destroys the connection, so a caller must not touch its Connection reference afterwards; those
// here return at once or work from copied numbers. An unknown number is ignored.
void LSKRelayonBroker::sendGoodbyeAndClose(std::uint64_t identifier, long code, const std::string& reason) {
  auto it = connections_.find(identifier);
  if (it == connections_.end()) return;
  Wire goodbye;
  goodbye.type = Wire::Type::Goodbye;
  goodbye.code = code;
  goodbye.reason = reason;
  sendToConnection(it->second, goodbye);
  relayonBrokerLogger().info("Closing connection %ld: %{public}@", static_cast<long>(identifier), reason);
  // Held here because removing the connection drops the broker's own reference, and the transport
  // still has to send the Goodbye before it closes.
  KXTTransportRef transport = it->second.transport;
  removeConnection(identifier, false);
  transport->closeAfterSending();
}

void LSKRelayonBroker::removeConnection(std::uint64_t identifier, bool closeTransport) {
  auto it = connections_.find(identifier);
  if (it == connections_.end()) return;
  // Moved out and erased first, so that a nested call for the same number finds nothing and no
  // count is taken back twice.
  Connection connection = std::move(it->second);
  connections_.erase(it);
  if (connection.timer) connection.timer->cancel();
  auto account = accountStates_.find(connection.account);
  switch (connection.state) {
    case State::AwaitingHello: break;
    case State::Session:
      if (account != accountStates_.end()) account->second.sessions.erase(identifier);
      break;
    case State::Joining:
      // A connection is in Joining only while it owns the entry under this identifier, so no
      // other's wait is erased.
      waitingJoins_.erase(connection.connectionIdentifier);
      if (account != accountStates_.end() && account->second.joins) --account->second.joins;
      break;
    case State::Spliced: {
      if (account != accountStates_.end() && account->second.splices) --account->second.splices;
      // Counted down by the end that goes first. When 1 of the pair 1 and 2 ends, 2 is still in
      // the map and the count falls by one; 2 is then removed with partner 0, finds no partner,
      // and leaves the count alone.
      if (spliceCount_ && connections_.count(connection.partner)) --spliceCount_;
      auto partner = connections_.find(connection.partner);
      if (partner != connections_.end()) {
        // The other end ends after what it was still owed.
        partner->second.partner = 0;
        // Kept before the nested removal, which destroys the partner's entry along with its
        // reference to the transport.
        KXTTransportRef other = partner->second.transport;
        removeConnection(partner->first, false);
        other->closeAfterSending();
      }
      break;
    }
  }
  if (closeTransport) connection.transport->close();
}

// Looks the account up without creating a state for it, so asking about an unknown address leaves
// no trace.
std::size_t LSKRelayonBroker::sessionCountForAccount(const std::string& address) const {
  auto it = accountStates_.find(address);
  return it == accountStates_.end() ? 0 : it->second.sessions.size();
}

// May include messages past their lifetime, as these are dropped only at the next hello or the
// next message to be queued.
std::size_t LSKRelayonBroker::queuedMessageCountForAccount(const std::string& address) const {
  auto it = accountStates_.find(address);
  return it == accountStates_.end() ? 0 : it->second.queue.size();
}

std::string LSKRelayonBroker::description() const {
  // A splice shows as one here but as two among the connections, one for each end.
  return PFFormat("<%@: %p { connections = %ld, splices = %ld, waiting joins = %ld }>", className(),
                  static_cast<const void*>(this), static_cast<long>(connections_.size()),
                  static_cast<long>(spliceCount_), static_cast<long>(waitingJoins_.size()));
}
