#pragma once
// Keeps one simulated device connected to its class: finds the class, opens
// a connection, lets the device serve it and, whenever the connection ends
// or cannot be made, tries again after a pause (1 s, doubling up to 16 s
// while attempts keep failing). A connection that ends once an invitation
// enrolled the device is followed at once by one to its new class, as a
// device joins the class it has just been let into. Times run on the timer
// primitives. Main thread.
//
// Without a connector given, the device dials mutual TLS as a real one does
// (LSKTLSDeviceTransportConnector): it presents its keychain identity and
// trusts the teacher certificates of its courses, or, while its student
// answers invitations, lets an unknown teacher in as untrusted. The TLS
// session a connection is given is offered by the next one
// (KXTTLSSessionStore.h), so the class connection after an invitation
// resumes the invitation's.

#include <functional>
#include <memory>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/LSKTimerPrimitives.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceTransports.h"

class LSKSimulatedDeviceConnection : public PFObject, public LSKSimulatedDeviceObserver {
 public:
  enum class State { Idle, Locating, Connecting, Connected, WaitingToRetry, Stopped };
  static constexpr double kFirstRetryDelay = 1.0;
  static constexpr double kLongestRetryDelay = 16.0;

  LSKSimulatedDeviceConnection(std::shared_ptr<LSKSimulatedDevice> device, std::shared_ptr<LSKClassLocating> locator,
                               std::shared_ptr<LSKDeviceTransportConnecting> connector = nullptr,
                               std::shared_ptr<LSKTimerPrimitives> timers = nullptr);
  ~LSKSimulatedDeviceConnection() override;

  void start();
  // Ends the connection and tries no more.
  void stop();

  State state() const { return state_; }
  const std::shared_ptr<LSKSimulatedDevice>& device() const { return device_; }
  // Connections made, and attempts that failed before a connection was made.
  std::size_t connectionCount() const { return connections_; }
  std::size_t failureCount() const { return failures_; }
  const PFErrorRef& lastError() const { return lastError_; }
  // Told of each failed attempt.
  void setFailureHandler(std::function<void(const PFErrorRef&)> handler) { onFailure_ = std::move(handler); }

  void simulatedDeviceConnectionDidEnd(LSKSimulatedDevice& device, const std::shared_ptr<KXTTaskSession>& session) override;
  void simulatedDeviceDidEnrol(LSKSimulatedDevice& device, const LSKSimulatedEnrolment& enrolment) override;

 private:
  void attempt();
  void didFail(PFErrorRef error);
  void retryAfter(double seconds);

  std::shared_ptr<LSKSimulatedDevice> device_;
  std::shared_ptr<LSKClassLocating> locator_;
  std::shared_ptr<LSKDeviceTransportConnecting> connector_;
  std::shared_ptr<LSKTimerPrimitives> timers_;
  std::shared_ptr<KXTTLSSessionStore> sessions_ = std::make_shared<KXTTLSSessionStore>();
  State state_ = State::Idle;
  std::weak_ptr<KXTTaskSession> session_;
  // The device enrolled over the current connection.
  bool enrolledOverConnection_ = false;
  PFCancelableRef retry_;
  double retryDelay_ = kFirstRetryDelay;
  std::size_t connections_ = 0;
  std::size_t failures_ = 0;
  PFErrorRef lastError_;
  std::function<void(const PFErrorRef&)> onFailure_;
  // Completions of attempts that were overtaken by stop() find this changed.
  std::uint64_t generation_ = 0;
};
