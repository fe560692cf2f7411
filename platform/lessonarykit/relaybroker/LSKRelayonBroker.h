#pragma once
// The relay service of this system (the program lessonary-relay, and the
// same object inside tests): accounts connect to it over mutual TLS, each
// authenticated by its certificate (LSKRelayonBrokerAccountTable), and it
//   - carries messages from one account to another, naming the
//     authenticated sender to the receiver, to every device of the named
//     account that is connected, and only to those; messages for an account
//     with no device connected wait in that account's queue;
//   - splices two connections that join with the same identifier, one from
//     each of the two accounts, into one stream of frames (the task
//     framework's, over the relay transport).
// Everything is bounded (Limits): a queue per account, devices and joins per
// account, a join's wait, a session's hello, the frame size, the bytes a slow
// reader may owe, and the rate of messages an account may send: one that
// sends faster is cut off (its sessions closed, new ones refused) for a while.
// The wire is LSKRelayonWireMessage. Time is the main run loop's clock.
// Main thread.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTTCPListener.h"
#include "platform/kestrix/KXTTransport.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/relay/LSKRelayonWireMessage.h"
#include "platform/lessonarykit/relaybroker/LSKRelayonBrokerAccountTable.h"

struct LSKRelayonBrokerLimits {
  double helloTimeout = 10.0;               // first frame of a connection
  double joinTimeout = 30.0;                // a join waiting for its peer
  std::size_t sessionsPerAccount = 8;       // message sessions (devices) per account
  std::size_t joinsPerAccount = 16;         // joins waiting per account
  std::size_t splicesPerAccount = 64;       // spliced connections per account
  std::size_t queuedMessagesPerAccount = 256;
  std::size_t queuedBytesPerAccount = 4u << 20;
  double queuedMessageLifetime = 300.0;     // a waiting message older than this is dropped
  std::size_t sessionWriteBytes = 1u << 20; // owed to a session that does not read: it is closed
  std::size_t spliceWriteBytes = 1u << 20;  // owed to one end of a splice: the other end pauses
  double messagesPerSecond = 50.0;          // the rate an account may keep up
  double messageBurst = 200.0;              // and the messages it may send at once
  double cutOffDuration = 60.0;             // how long a flooding account stays cut off
};

class LSKRelayonBroker : public PFObject {
 public:
  using Limits = LSKRelayonBrokerLimits;

  explicit LSKRelayonBroker(std::shared_ptr<LSKRelayonBrokerAccountTable> accounts, Limits limits = Limits());
  ~LSKRelayonBroker() override;

  const std::shared_ptr<LSKRelayonBrokerAccountTable>& accounts() const { return accounts_; }
  const Limits& limits() const { return limits_; }

  // Listens for TLS connections (numeric address, port 0 picks one),
  // presenting `identity` and accepting the table's certificates only.
  [[nodiscard]] bool listenOnAddressPort(const std::string& address, unsigned short port, LSKIdentityRef identity,
                           PFErrorRef* error);
  unsigned short port() const;

  // A connection whose far end the caller has authenticated as `address`
  // (the TLS front calls it; tests may too).
  void acceptTransportForAccount(const KXTTransportRef& transport, const std::string& address);
  // Stops listening and closes every connection.
  void invalidate();

  // For status lines and tests.
  std::size_t sessionCountForAccount(const std::string& address) const;
  std::size_t queuedMessageCountForAccount(const std::string& address) const;
  std::size_t spliceCount() const { return spliceCount_; }
  std::size_t waitingJoinCount() const { return waitingJoins_.size(); }
  std::size_t connectionCount() const { return connections_.size(); }
  bool isAccountCutOff(const std::string& address) const;

  std::string description() const override;

 private:
  enum class State { AwaitingHello, Session, Joining, Spliced };
  struct Connection {
    std::uint64_t identifier = 0;
    KXTTransportRef transport;
    std::string account;
    State state = State::AwaitingHello;
    PFCancelableRef timer;
    std::string connectionIdentifier;  // joining or spliced
    std::string peer;                  // joining or spliced
    std::uint64_t partner = 0;         // spliced
  };
  struct Queued {
    PFData frame;
    double enqueued = 0;
  };
  struct Account {
    std::set<std::uint64_t> sessions;
    std::deque<Queued> queue;
    std::size_t queuedBytes = 0;
    std::size_t joins = 0;
    std::size_t splices = 0;
    double tokens = -1;  // filled on first use
    double refilled = 0;
    double cutOffUntil = 0;
  };
  class TLSFront;

  void handleFrame(std::uint64_t identifier, PFData frame);
  void handleEnd(std::uint64_t identifier);
  void handleFirstFrame(Connection& connection, const LSKRelayonWireMessage& message);
  void handleSend(Connection& connection, const LSKRelayonWireMessage& message);
  void handleJoin(Connection& connection, const LSKRelayonWireMessage& message);
  void splice(Connection& first, Connection& second);
  void forward(Connection& from, PFData frame);
  bool takeToken(Account& account);
  void cutOff(const std::string& address);
  void dropExpired(Account& account);
  void sendToConnection(Connection& connection, const LSKRelayonWireMessage& message);
  void sendGoodbyeAndClose(std::uint64_t identifier, long code, const std::string& reason);
  void removeConnection(std::uint64_t identifier, bool closeTransport);
  Account& accountState(const std::string& address) { return accountStates_[address]; }

  std::shared_ptr<LSKRelayonBrokerAccountTable> accounts_;
  Limits limits_;
  std::shared_ptr<TLSFront> front_;
  std::uint64_t nextIdentifier_ = 1;
  std::map<std::uint64_t, Connection> connections_;
  std::map<std::string, Account> accountStates_;
  std::map<std::string, std::uint64_t> waitingJoins_;  // connection identifier -> connection
  std::size_t spliceCount_ = 0;
};
