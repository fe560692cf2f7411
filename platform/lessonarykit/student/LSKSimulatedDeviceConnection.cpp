/*
 * Runs one loop on the main thread. attempt() asks the locator for an address, gives it to the
 * connector and passes the resulting transport to the device, whose end-of-connection callback
 * leads through retryAfter() back to attempt(). A failure in either asynchronous step reaches
 * retryAfter() by way of didFail(). generation_ ties the steps together: attempt(), retryAfter()
 * and stop() raise it, and a completion carrying an older number does nothing but close a
 * transport it was given.
 */
#include "platform/lessonarykit/student/LSKSimulatedDeviceConnection.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTTaskSession.h"

namespace {
const PFLogger& simulatedDeviceConnectionLogger() {
  static const PFLogger log("LessonaryKit", "SimulatedDevice");
  return log;
}
}  // namespace

LSKSimulatedDeviceConnection::LSKSimulatedDeviceConnection(std::shared_ptr<LSKSimulatedDevice> device,
                                                           std::shared_ptr<LSKClassLocating> locator,
                                                           std::shared_ptr<LSKDeviceTransportConnecting> connector,
                                                           std::shared_ptr<LSKTimerPrimitives> timers)
    : device_(std::move(device)),
      locator_(std::move(locator)),
      connector_(connector ? std::move(connector) : std::make_shared<LSKTLSDeviceTransportConnector>()),
      timers_(timers ? std::move(timers) : std::make_shared<LSKRunLoopTimerPrimitives>()) {
  PF_PARAMETER_ASSERT(device_ && locator_ && connector_);
}

LSKSimulatedDeviceConnection::~LSKSimulatedDeviceConnection() {
  if (retry_) retry_->cancel();
}

void LSKSimulatedDeviceConnection::start() {
  PF_ASSERT_MAIN_THREAD();
  // A call while an attempt, a connection or a pause is under way returns here, so two loops never
  // run side by side. A stopped object may be started again.
  if (state_ != State::Idle && state_ != State::Stopped) return;
  device_->addObserver(sharedAs<LSKSimulatedDeviceConnection>());
  attempt();
}

void LSKSimulatedDeviceConnection::stop() {
  PF_ASSERT_MAIN_THREAD();
  // Outdates a locate or connect still in flight. The observer is removed before the session is
  // invalidated, so the end of that session cannot schedule another attempt.
  ++generation_;
  state_ = State::Stopped;
  if (retry_) retry_->cancel();
  retry_.reset();
  device_->removeObserver(this);
  if (auto session = session_.lock()) session->invalidate();
  session_.reset();
}

void LSKSimulatedDeviceConnection::attempt() {
  state_ = State::Locating;
  const std::uint64_t generation = ++generation_;
  std::weak_ptr<LSKSimulatedDeviceConnection> weak = weakAs<LSKSimulatedDeviceConnection>();
  locator_->locateClassWithCompletion([weak, generation](std::optional<LSKClassAddress> address, PFErrorRef error) {
    auto self = weak.lock();
    if (!self || self->generation_ != generation) return;
    if (!address) return self->didFail(error);
    self->state_ = State::Connecting;
    const auto& configuration = self->device_->configuration();
    LSKDeviceCredentials credentials{self->device_->identity(), self->device_->trustedCertificates(),
                                     configuration.faults.rejectsInvitations || configuration.user->answersInvitations(),
                                     self->sessions_};
    self->connector_->connectToAddress(
        *address, credentials, [weak, generation](KXTTransportRef transport, LSKCertificateRef peer, PFErrorRef error) {
          auto self = weak.lock();
          if (!self || self->generation_ != generation) {
            // An overtaken attempt can still yield an open transport. The device will not be given
            // it, so it is closed here.
            if (transport) transport->close();
            return;
          }
          if (!transport) return self->didFail(error);
          self->state_ = State::Connected;
          // Cleared before the device serves the transport, so an enrolment reported while
          // serveConnection runs still counts for this connection.
          self->enrolledOverConnection_ = false;
          self->retryDelay_ = kFirstRetryDelay;
          ++self->connections_;
          self->session_ = self->device_->serveConnection(transport, std::move(peer));
        });
  });
}

void LSKSimulatedDeviceConnection::didFail(PFErrorRef error) {
  ++failures_;
  lastError_ = error;
  simulatedDeviceConnectionLogger().info("%{public}@: cannot reach the class: %{public}@", device_->name(), error ? error->localizedDescription() : "");
  if (onFailure_) onFailure_(error);
  // Waits the current delay, then doubles it for the next failure: 1, 2, 4, 8, 16, 16 seconds. A
  // connection that is made sets it back to 1.
  retryAfter(retryDelay_);
  retryDelay_ = std::min(kLongestRetryDelay, retryDelay_ * 2);
}

void LSKSimulatedDeviceConnection::retryAfter(double seconds) {
  state_ = State::WaitingToRetry;
  if (retry_) retry_->cancel();
  std::weak_ptr<LSKSimulatedDeviceConnection> weak = weakAs<LSKSimulatedDeviceConnection>();
  // A zero pause leaves no timer to cancel, so stop() can disarm the queued block only by
  // outdating this number.
  const std::uint64_t generation = ++generation_;
  auto again = [weak, generation] {
    auto self = weak.lock();
    if (!self || self->generation_ != generation) return;
    self->retry_.reset();
    self->attempt();
  };
  // No pause: the next turn of the loop, whatever the clock says.
  if (seconds <= 0) return PFRunLoop::main().performBlock(std::move(again));
  retry_ = timers_->scheduleTimerWithIdentifierTimeIntervalFireHandler("LSKSimulatedDeviceReconnect", seconds, std::move(again));
}

void LSKSimulatedDeviceConnection::simulatedDeviceConnectionDidEnd(LSKSimulatedDevice&,
                                                                   const std::shared_ptr<KXTTaskSession>& session) {
  // The end of a session other than the current one must not start a retry beside the loop already
  // running.
  if (state_ != State::Connected || session_.lock() != session) return;
  session_.reset();
  // Reads and clears the flag in one step, so one enrolment skips the pause once.
  const bool enrolled = std::exchange(enrolledOverConnection_, false);
  retryAfter(enrolled ? 0 : kFirstRetryDelay);
}

void LSKSimulatedDeviceConnection::simulatedDeviceDidEnrol(LSKSimulatedDevice&, const LSKSimulatedEnrolment&) {
  if (state_ == State::Connected) enrolledOverConnection_ = true;
}
