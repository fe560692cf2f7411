/*
 * Drives the task client through a state machine whose enter actions do the work: entering
 * "Connecting" asks the configured fetcher for a transport, and entering "Not Connected" arms a
 * timer whose event leads back to "Connecting". Results come in as events, from the fetch
 * completion when it has no transport and from the three client methods, which the owner has to
 * forward. A shared_ptr must own the object before start() runs, since the actions reach it
 * through weak_from_this() and would otherwise do nothing.
 */
#include "MentorixKit/protocol/MXKReconnectingConnection.h"

#include <utility>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTStateMachine.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTransport.h"

namespace {
constexpr const char* kConnecting = "Connecting";
constexpr const char* kConnected = "Connected";
constexpr const char* kNotConnected = "Not Connected";
// Fired when no transport came, so the connection waits and tries again
// instead of staying in "Connecting" with nothing under way.
constexpr const char* kDidFailToFetchTransport = "didFailToFetchTransport";
constexpr const char* kReconnect = "reconnect";
constexpr const char* kClientDidConnect = "clientDidConnect:";
constexpr const char* kClientDidDisconnect = "clientDidDisconnect:";
constexpr const char* kClientDidInvalidate = "clientDidInvalidate:";
}  // namespace

MXKReconnectingConnection::MXKReconnectingConnection(std::shared_ptr<KXTTaskClient> client, Configuration configuration)
    : client_(std::move(client)),
      configuration_(std::move(configuration)),
      stateMachine_(std::make_shared<KXTStateMachine>()) {
  // Both are used later without a check: client_ when a transport arrives, fetchTransport on each
  // entry into "Connecting".
  PF_PARAMETER_ASSERT(client_);
  PF_PARAMETER_ASSERT(configuration_.fetchTransport);
  stateMachine_->setLogLevel(2);
  stateMachine_->setName(configuration_.name);
}

MXKReconnectingConnection::~MXKReconnectingConnection() {
  if (reconnectTimer_) reconnectTimer_->cancel();
}

void MXKReconnectingConnection::start(std::weak_ptr<PFObject> owner) {
  PF_ASSERT_MAIN_THREAD();
  stateMachine_->setTarget(std::move(owner));
  // Wraps a member function as a state action. The connection owns the machine that receives these
  // actions, so a strong capture would tie the two in a cycle; with a weak one, an action that
  // runs too late does nothing.
  auto withSelf = [weakSelf = weak_from_this()](void (MXKReconnectingConnection::*action)()) {
    return [weakSelf, action](const PFValue&) {
      if (auto connection = weakSelf.lock()) (connection.get()->*action)();
    };
  };
  // Takes a pointer to a Configuration member, so the callback is looked up when the state changes
  // and an empty one is skipped instead of called.
  auto notify = [weakSelf = weak_from_this()](std::function<void()> Configuration::*callback) {
    return [weakSelf, callback](const PFValue&) {
      auto connection = weakSelf.lock();
      if (connection && connection->configuration_.*callback) (connection->configuration_.*callback)();
    };
  };
  auto& connecting = stateMachine_->addStateWithName(kConnecting);
  connecting.setEnterAction(withSelf(&MXKReconnectingConnection::connect));
  auto& connected = stateMachine_->addStateWithName(kConnected);
  connected.setEnterAction(notify(&Configuration::didConnect));
  // As an exit action this covers both ways out of "Connected", disconnect and invalidate, and
  // does not run for an attempt that failed before connecting.
  connected.setExitAction(notify(&Configuration::didDisconnect));
  auto& notConnected = stateMachine_->addStateWithName(kNotConnected);
  notConnected.setEnterAction(withSelf(&MXKReconnectingConnection::prepareForReconnect));

  connecting.addTransitionToStateTriggeringEvent(kConnected, kClientDidConnect);
  connecting.addTransitionToStateTriggeringEvent(kNotConnected, kDidFailToFetchTransport);
  // The client can be lost after it got a transport but before it reports a connection; without
  // these two rows such an attempt would have no way to the retry.
  connecting.addTransitionToStateTriggeringEvent(kNotConnected, kClientDidInvalidate);
  connecting.addTransitionToStateTriggeringEvent(kNotConnected, kClientDidDisconnect);
  connected.addTransitionToStateTriggeringEvent(kNotConnected, kClientDidInvalidate);
  connected.addTransitionToStateTriggeringEvent(kNotConnected, kClientDidDisconnect);
  // The one way out of "Not Connected". An invalidate that follows a disconnect has no row here,
  // so it does not lead to a second timer.
  notConnected.addTransitionToStateTriggeringEvent(kConnecting, kReconnect);

  // Comes last, so that an event raised by the first attempt finds its transition in place.
  stateMachine_->start();
}

std::string MXKReconnectingConnection::currentStateName() const { return stateMachine_->currentStateName(); }

void MXKReconnectingConnection::clientDidConnect() { stateMachine_->transitionWithTrigger(kClientDidConnect); }

void MXKReconnectingConnection::clientDidDisconnect() { stateMachine_->transitionWithTrigger(kClientDidDisconnect); }

void MXKReconnectingConnection::clientDidInvalidate() { stateMachine_->transitionWithTrigger(kClientDidInvalidate); }

// Success raises no event here: the machine stays in "Connecting" until clientDidConnect()
// arrives.
void MXKReconnectingConnection::connect() {
  configuration_.fetchTransport([weakSelf = weak_from_this()](KXTTransportRef transport, PFErrorRef error) {
    auto connection = weakSelf.lock();
    // The connection may go away while the fetch runs. Nobody is left to take the transport then,
    // so it is closed here.
    if (!connection) {
      if (transport) transport->close();
      return;
    }
    if (!transport) {
      if (connection->configuration_.transportFetchDidFail) connection->configuration_.transportFetchDidFail(error);
      connection->stateMachine_->transitionWithTrigger(kDidFailToFetchTransport);
      return;
    }
    connection->client_->connectWithTransport(transport);
  });
}

// The handle is kept so that the destructor can cancel a waiting retry. With a delay of 1.0, a
// loss at 10.0 s raises the reconnect event at about 11.0 s, which starts a new fetch.
void MXKReconnectingConnection::prepareForReconnect() {
  reconnectTimer_ = PFRunLoop::main().scheduleTimer(configuration_.reconnectDelay, [weakSelf = weak_from_this()] {
    if (auto connection = weakSelf.lock()) connection->stateMachine_->transitionWithTrigger(kReconnect);
  });
}
