/*
 * Keeps a simulated device reachable through the relay service and hands it the connections opened
 * for class sessions. start() watches the client's session; the first report without an error
 * builds the terminal, which then asks this link, as its delegate, about each invitation and
 * passes on the connections that result. The device turns each of those into a session, which the
 * link remembers only weakly so that stop() can end it. Stopping is final, since start() acts only
 * on a link that is still idle.
 */
#include "platform/lessonarykit/student/LSKSimulatedDeviceRelay.h"

#include <utility>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "platform/kestrix/KXTRelayonServiceTransport.h"
#include "platform/kestrix/KXTTaskSession.h"
#include "platform/lessonarykit/transport/LSKKestrixNetworkPowerPrimitives.h"
#include "platform/lessonarykit/relay/LSKKestrixRelayonPrimitives.h"
#include "platform/lessonarykit/relay/LSKServiceClientRelayonPrimitives.h"
#include "platform/lessonarykit/relay/LSKVSMClassSessionInvitation.h"

namespace {
const PFLogger& simulatedDeviceRelayLogger() {
  static const PFLogger log("LessonaryKit", "SimulatedDevice");
  return log;
}

// The class session a relay invitation or connection is for, if it names one.
std::shared_ptr<LSKVSMClassSessionInvitation> classSessionOf(const KXTRelayonServiceConnectionMetadataRef& metadata) {
  return metadata ? LSKVSMClassSessionInvitation::instanceWithDictionary(metadata->userInfo()) : nullptr;
}
}  // namespace

LSKSimulatedDeviceRelayLink::LSKSimulatedDeviceRelayLink(std::shared_ptr<LSKSimulatedDevice> device,
                                                         std::shared_ptr<LSKRelayonServiceClient> client)
    : device_(std::move(device)), client_(std::move(client)) {
  // Tests the members because the parameters have already been moved from.
  PF_PARAMETER_ASSERT(device_ && client_);
}

// The link must be owned by a shared_ptr, since start() and sessionDidChange() take weak and
// shared references to it.
std::shared_ptr<LSKSimulatedDeviceRelayLink> LSKSimulatedDeviceRelayLink::linkWithConfiguration(
    std::shared_ptr<LSKSimulatedDevice> device, const LSKRelayonServiceConfiguration& configuration) {
  return std::make_shared<LSKSimulatedDeviceRelayLink>(std::move(device),
                                                       LSKRelayonServiceClient::clientWithConfiguration(configuration));
}

LSKSimulatedDeviceRelayLink::~LSKSimulatedDeviceRelayLink() {
  if (terminal_) terminal_->invalidate();
}

void LSKSimulatedDeviceRelayLink::start() {
  PF_ASSERT_MAIN_THREAD();
  if (state_ != State::Idle) return;
  state_ = State::Connecting;
  // A weak reference, so that the observer held by the client does not keep the link alive; a
  // report that comes after its end does nothing.
  std::weak_ptr<LSKSimulatedDeviceRelayLink> weak = weakAs<LSKSimulatedDeviceRelayLink>();
  sessionObservation_ = client_->addSessionObserver([weak](PFErrorRef error) {
    if (auto self = weak.lock()) self->sessionDidChange(error);
  });
  // Until the terminal observes, this keeps the session up (and starts it).
  keepSession_ = client_->addMessageObserver([](const std::string&, const std::string&, const PFValue::Dictionary&) {});
}

void LSKSimulatedDeviceRelayLink::stop() {
  PF_ASSERT_MAIN_THREAD();
  // Set before anything is torn down, so a session report or connection that arrives meanwhile is
  // turned away.
  state_ = State::Stopped;
  if (terminal_) terminal_->invalidate();
  if (sessionObservation_) sessionObservation_->cancel();
  if (keepSession_) keepSession_->cancel();
  sessionObservation_.reset();
  keepSession_.reset();
  client_->invalidate();
  // The list is emptied before the sessions are invalidated, so the loop runs over a local copy
  // that nothing called from it can change.
  auto sessions = std::exchange(sessions_, {});
  for (const auto& weak : sessions)
    if (auto session = weak.lock()) session->invalidate();
}

// May run many times: an error takes a ready link back to connecting, and a later success makes it
// ready again. Nothing here retries; the link waits for the client's next report.
void LSKSimulatedDeviceRelayLink::sessionDidChange(const PFErrorRef& error) {
  if (state_ == State::Stopped) return;
  if (error) {
    state_ = State::Connecting;
    ++failures_;
    lastError_ = error;
    simulatedDeviceRelayLogger().info("%{public}@: cannot reach the relay service: %{public}@", device_->name(), error->localizedDescription());
    if (onFailure_) onFailure_(error);
    return;
  }
  state_ = State::Ready;
  // The terminal is made once and survives later failures. The address is read only here, after
  // the session has come up, and reused at each later return.
  if (!terminal_) {
    account_ = client_->address();
    terminal_ = std::make_shared<KXTRelayonServiceConnectionTerminal>(
        std::make_shared<LSKKestrixRelayonPrimitives>(std::make_shared<LSKServiceClientRelayonPrimitives>(client_), nullptr),
        std::make_shared<LSKKestrixNetworkPowerPrimitives>(), LSKKestrixRelayonPrimitives::vorelIDForAddress(account_));
    // The delegate is set before resume(), so that no invitation can arrive with nobody to answer
    // it.
    terminal_->setDelegate(sharedAs<LSKSimulatedDeviceRelayLink>());
    terminal_->resume();
  }
  // Called each time the session comes back, not just the first time, and only once the terminal
  // exists.
  if (onReady_) onReady_(account_);
}

bool LSKSimulatedDeviceRelayLink::serviceConnectionTerminalShouldTrustVorelID(
    const std::shared_ptr<KXTRelayonServiceConnectionTerminal>&, const std::string&) {
  // The service vouches for the sender; what it may ask on the connection is
  // the device's own decision.
  return true;
}

void LSKSimulatedDeviceRelayLink::serviceConnectionTerminalShouldEstablishConnectionResponseHandler(
    const std::shared_ptr<KXTRelayonServiceConnectionTerminal>&, const KXTRelayonServiceConnectionMetadataRef& metadata,
    ResponseHandler responseHandler) {
  // An invitation is accepted only if its user info describes a class session. The counters count
  // answers, not connections: an accepted invitation may still time out.
  const bool forAClass = classSessionOf(metadata) != nullptr;
  if (forAClass)
    ++accepted_;
  else
    ++declined_;
  simulatedDeviceRelayLogger().info("%{public}@: %{public}@ the relay invitation of %{public}@", device_->name(),
                forAClass ? "accepts" : "declines", metadata->destinationVorelID());
  responseHandler(forAClass);
}

void LSKSimulatedDeviceRelayLink::serviceConnectionTerminalEstablishedConnection(
    const std::shared_ptr<KXTRelayonServiceConnectionTerminal>&, const KXTRelayonServiceConnectionRef& connection) {
  // A connection can arrive after stop() or be closed already; it is then closed here and never
  // reaches the device.
  if (state_ == State::Stopped || !connection->isOpen()) return connection->close();
  // The invitation is read again from the connection's own metadata, as nothing is stored when it
  // is accepted. Without a session identifier the device is given a null group.
  auto invitation = classSessionOf(connection->metadata());
  auto session = device_->serveRelayConnection(std::make_shared<KXTRelayonServiceTransport>(connection),
                                               invitation && invitation->sessionIdentifier() ? invitation->sessionIdentifier()->groupIdentifier() : nullptr);
  // No session means the device did not take the connection, so it is not counted.
  if (!session) return;
  ++connections_;
  // Dropping ended sessions at each new connection keeps the list from growing over a long run.
  std::erase_if(sessions_, [](const auto& weak) { return weak.expired(); });
  sessions_.push_back(session);
}

void LSKSimulatedDeviceRelayLink::serviceConnectionTerminalTimedOutOnInvitationWithMetadata(
    const std::shared_ptr<KXTRelayonServiceConnectionTerminal>&, const KXTRelayonServiceConnectionMetadataRef& metadata) {
  // Only logged: the link set nothing aside for the invitation, so there is nothing to undo. The
  // metadata may be null here.
  simulatedDeviceRelayLogger().info("%{public}@: the relay invitation of %{public}@ timed out", device_->name(),
                metadata ? metadata->destinationVorelID() : std::string("?"));
}
