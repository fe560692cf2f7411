#include "platform/lessonarykit/student/LSKSimulatedDeviceCrowd.h"

#include <cstdio>

#include "platform/foundation/PFAssert.h"
#include "platform/lessonarykit/LSKError.h"

namespace {
std::string deviceFolder(const std::string& home, std::size_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "device-%03zu", number);
  return home.empty() || home.back() == '/' ? home + name : home + "/" + name;
}

std::string describe(const PFErrorRef& error) { return error ? error->localizedDescription() : std::string("unknown error"); }
}  // namespace

LSKSimulatedDeviceCrowd::LSKSimulatedDeviceCrowd(Configuration configuration) : configuration_(std::move(configuration)) {}

PFResult<std::shared_ptr<LSKSimulatedDeviceCrowd>> LSKSimulatedDeviceCrowd::crowdWithConfiguration(Configuration configuration) {
  using Result = PFResult<std::shared_ptr<LSKSimulatedDeviceCrowd>>;
  if (configuration.count < 1 || configuration.count > kMaximumCount) return Result(LSKInvalidParameterError("count"));
  if (configuration.homeDirectory.empty()) return Result(LSKInvalidParameterError("homeDirectory"));
  PF_PARAMETER_ASSERT(configuration.locator || configuration.makeLocator);
  if (!configuration.connector) configuration.connector = std::make_shared<LSKTLSDeviceTransportConnector>();
  if (!configuration.timers) configuration.timers = std::make_shared<LSKRunLoopTimerPrimitives>();
  auto crowd = std::make_shared<LSKSimulatedDeviceCrowd>(std::move(configuration));
  const auto& c = crowd->configuration_;
  for (std::size_t index = 0; index < c.count; ++index) {
    LSKSimulatedDevice::Configuration device;
    device.profile = LSKSimulatedDeviceProfile::profileForIndex(index);
    device.faults = c.faults.faultsForDevice(index, c.count);
    device.user = std::make_shared<LSKScriptedStudentUser>(c.PIN, device.faults.rejectsInvitations);
    device.timers = c.timers;
    device.clock = c.clock;
    if (c.configure) c.configure(index, device);
    auto made = LSKSimulatedDevice::deviceWithHome(deviceFolder(c.homeDirectory, index + 1), std::move(device));
    if (!made) return Result(made.error());
    crowd->devices_.push_back(made.value());
    crowd->connections_.push_back(
        std::make_shared<LSKSimulatedDeviceConnection>(made.value(), c.locator ? c.locator : c.makeLocator(made.value()),
                                                       c.connector, c.timers));
  }
  crowd->hasJoined_.assign(c.count, false);
  crowd->toldFailure_.assign(c.count, false);
  return crowd;
}

void LSKSimulatedDeviceCrowd::start() {
  PF_ASSERT_MAIN_THREAD();
  auto self = std::static_pointer_cast<LSKSimulatedDeviceCrowd>(shared_from_this());
  std::weak_ptr<LSKSimulatedDeviceCrowd> weak = self;
  for (std::size_t index = 0; index < devices_.size(); ++index) {
    devices_[index]->addObserver(self);
    connections_[index]->setFailureHandler([weak, index](const PFErrorRef& error) {
      auto crowd = weak.lock();
      if (!crowd || crowd->toldFailure_[index]) return;
      crowd->toldFailure_[index] = true;
      crowd->status(crowd->devices_[index]->name() + ": cannot connect: " + describe(error) + " (trying again)");
    });
    connections_[index]->start();
  }
}

void LSKSimulatedDeviceCrowd::stop() {
  PF_ASSERT_MAIN_THREAD();
  for (std::size_t index = 0; index < devices_.size(); ++index) {
    connections_[index]->stop();
    devices_[index]->removeObserver(this);
    devices_[index]->dropConnections();
  }
}

std::size_t LSKSimulatedDeviceCrowd::indexOf(const LSKSimulatedDevice& device) const {
  for (std::size_t index = 0; index < devices_.size(); ++index) {
    if (devices_[index].get() == &device) return index;
  }
  return devices_.size();
}

void LSKSimulatedDeviceCrowd::status(const std::string& line) {
  if (configuration_.statusHandler) configuration_.statusHandler(line);
}

void LSKSimulatedDeviceCrowd::simulatedDeviceDidJoinClass(LSKSimulatedDevice& device, const FWFControlGroupIdentifierRef& course) {
  const std::size_t index = indexOf(device);
  if (index >= devices_.size() || hasJoined_[index]) return;
  hasJoined_[index] = true;
  toldFailure_[index] = false;
  status(device.name() + ": joined class " + (course ? course->stringValue() : std::string("?")) + " as " +
         device.state().device().userIdentifier().value_or("nobody"));
}

void LSKSimulatedDeviceCrowd::simulatedDeviceDidEnrol(LSKSimulatedDevice& device, const LSKSimulatedEnrolment& enrolment) {
  ++enrolled_;
  status(device.name() + ": enrolled in " + enrolment.courseName.value_or(enrolment.courseIdentifier->stringValue()) +
         " as " + enrolment.studentIdentifier);
}

void LSKSimulatedDeviceCrowd::simulatedDeviceInvitationDidFail(LSKSimulatedDevice& device, const PFErrorRef& error) {
  ++invitationFailures_;
  status(device.name() + ": invitation failed: " + describe(error));
}

LSKSimulatedDeviceCrowd::Summary LSKSimulatedDeviceCrowd::summary() const {
  Summary summary;
  summary.devices = devices_.size();
  for (std::size_t index = 0; index < devices_.size(); ++index) {
    if (hasJoined_[index]) ++summary.joined;
    if (devices_[index]->isInClass()) ++summary.inClassNow;
    summary.connectionFailures += connections_[index]->failureCount();
    summary.connections += connections_[index]->connectionCount();
  }
  summary.enrolled = enrolled_;
  summary.invitationFailures = invitationFailures_;
  return summary;
}

std::string LSKSimulatedDeviceCrowd::summaryText(const Summary& s) {
  char text[256];
  std::snprintf(text, sizeof text,
                "%zu devices: %zu joined, %zu in class now, %zu enrolled by invitation, %zu invitations failed, "
                "%zu connections, %zu failed connection attempts",
                s.devices, s.joined, s.inClassNow, s.enrolled, s.invitationFailures, s.connections, s.connectionFailures);
  return text;
}
