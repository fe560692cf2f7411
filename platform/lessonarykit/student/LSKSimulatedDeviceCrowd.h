#pragma once
// Many simulated devices in one process (lessonary-students, the class
// session's end-to-end tests, benchmarks): device N lives in
// <home>/device-NNN, gets the profile of its number and its share of the
// faults, and is kept connected to the class: on the local network (a
// locator and a connector), or through the relay service (a relay client
// per device, LSKSimulatedDeviceRelayLink). Each device's first join, its
// enrolment, its failures and each lock or unlock by a teacher are told as
// one line of status; the summary counts them. Main thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFResult.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceConnection.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceFaults.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceRelay.h"

class LSKSimulatedDeviceCrowd : public PFObject, public LSKSimulatedDeviceObserver {
 public:
  struct Configuration {
    std::size_t count = 1;
    std::string homeDirectory;
    // The PIN every student types when an invitation shows.
    std::optional<std::string> PIN;
    LSKSimulatedCrowdFaults faults;
    // One locator for every device, or one made per device.
    std::shared_ptr<LSKClassLocating> locator;
    std::function<std::shared_ptr<LSKClassLocating>(const std::shared_ptr<LSKSimulatedDevice>&)> makeLocator;
    // Mutual TLS when not given.
    std::shared_ptr<LSKDeviceTransportConnecting> connector;
    // When given, the devices are off the teacher's network and reach the
    // class only through the relay service, each with the client made here
    // (locator and connector are not used).
    std::function<std::shared_ptr<LSKRelayonServiceClient>(const std::shared_ptr<LSKSimulatedDevice>&)> makeRelayClient;
    std::shared_ptr<LSKTimerPrimitives> timers;
    LSKSimulatedDeviceState::Clock clock;
    // Each status line, without its line end.
    std::function<void(const std::string& line)> statusHandler;
    // Adjusts each device's configuration before it is made (tests).
    std::function<void(std::size_t index, LSKSimulatedDevice::Configuration&)> configure;
  };

  struct Summary {
    std::size_t devices = 0;
    std::size_t joined = 0;        // devices that joined a class at least once
    std::size_t inClassNow = 0;    // devices a teacher holds now
    std::size_t enrolled = 0;      // enrolments made by invitation
    std::size_t invitationFailures = 0;
    std::size_t connectionFailures = 0;  // attempts that could not connect (relay sessions lost or not made)
    std::size_t connections = 0;         // connections made (spliced through the relay)
  };

  static constexpr std::size_t kMaximumCount = 10000;

  // Makes (or reopens) every device's home; the first one that fails ends it.
  static PFResult<std::shared_ptr<LSKSimulatedDeviceCrowd>> crowdWithConfiguration(Configuration configuration);

  void start();
  void stop();

  const std::vector<std::shared_ptr<LSKSimulatedDevice>>& devices() const { return devices_; }
  // One per device on the local network, else none.
  const std::vector<std::shared_ptr<LSKSimulatedDeviceConnection>>& connections() const { return connections_; }
  // One per device through the relay, else none.
  const std::vector<std::shared_ptr<LSKSimulatedDeviceRelayLink>>& relayLinks() const { return relayLinks_; }
  Summary summary() const;
  static std::string summaryText(const Summary& summary);

  void simulatedDeviceDidJoinClass(LSKSimulatedDevice& device, const FWFControlGroupIdentifierRef& course) override;
  void simulatedDeviceDidEnrol(LSKSimulatedDevice& device, const LSKSimulatedEnrolment& enrolment) override;
  void simulatedDeviceInvitationDidFail(LSKSimulatedDevice& device, const PFErrorRef& error) override;
  void simulatedDeviceLockDidChange(LSKSimulatedDevice& device) override;
  // "<device>: link: <URL>" and "<device>: received: <file> <sha256>".
  void simulatedDeviceDidOpenURL(LSKSimulatedDevice& device, const std::string& URL) override;
  void simulatedDeviceDidReceiveFile(LSKSimulatedDevice& device, const LSKSimulatedDeviceState::ReceivedFile& file) override;

  explicit LSKSimulatedDeviceCrowd(Configuration configuration);

 private:
  void status(const std::string& line);
  void failed(std::size_t index, const std::string& what, const PFErrorRef& error);
  std::size_t indexOf(const LSKSimulatedDevice& device) const;

  Configuration configuration_;
  std::vector<std::shared_ptr<LSKSimulatedDevice>> devices_;
  std::vector<std::shared_ptr<LSKSimulatedDeviceConnection>> connections_;
  std::vector<std::shared_ptr<LSKSimulatedDeviceRelayLink>> relayLinks_;
  std::vector<bool> toldRelayAccount_;
  std::vector<bool> hasJoined_;
  std::vector<bool> toldFailure_;
  std::size_t enrolled_ = 0;
  std::size_t invitationFailures_ = 0;
};
