/*
 * Builds a numbered set of devices, each paired with a local connection or a relay link, and turns
 * their events into status lines and counts. The factory validates the configuration and makes
 * every device before anything runs; start() then observes the devices and starts their links.
 * From there, observer callbacks and link handlers feed status() and the counters that summary()
 * reads. The vectors run in parallel: one index means the same device in devices_, in whichever
 * link vector is filled, and in the flag vectors.
 */
#include "platform/lessonarykit/student/LSKSimulatedDeviceCrowd.h"

#include <cstdio>

#include "platform/foundation/PFAssert.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceState.h"

namespace {
// Pads the number to at least three digits: 7 gives device-007, 10000 gives device-10000. The
// emptiness test comes first because back() on an empty string is undefined.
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
  // A count or home out of range comes back as an error naming the parameter, while a
  // configuration with no way to reach a class is a caller's mistake and asserts below.
  if (configuration.count < 1 || configuration.count > kMaximumCount) return Result(LSKInvalidParameterError("count"));
  if (configuration.homeDirectory.empty()) return Result(LSKInvalidParameterError("homeDirectory"));
  PF_PARAMETER_ASSERT(configuration.makeRelayClient || configuration.locator || configuration.makeLocator);
  // Filled in once here, so the whole crowd shares one connector and one set of timers instead of
  // each connection making its own.
  if (!configuration.connector) configuration.connector = std::make_shared<LSKTLSDeviceTransportConnector>();
  if (!configuration.timers) configuration.timers = std::make_shared<LSKRunLoopTimerPrimitives>();
  auto crowd = std::make_shared<LSKSimulatedDeviceCrowd>(std::move(configuration));
  // The parameter has been moved from; from here on the settings are read from the crowd's own
  // copy.
  const auto& c = crowd->configuration_;
  for (std::size_t index = 0; index < c.count; ++index) {
    LSKSimulatedDevice::Configuration device;
    device.profile = LSKSimulatedDeviceProfile::profileForIndex(index);
    // Faults come before the user, who is told at construction whether to decline invitations. The
    // configure hook runs after both, so a hook that changes rejectsInvitations has to replace the
    // user too if they are to agree.
    device.faults = c.faults.faultsForDevice(index, c.count);
    device.user = std::make_shared<LSKScriptedStudentUser>(c.PIN, device.faults.rejectsInvitations);
    device.timers = c.timers;
    device.clock = c.clock;
    if (c.configure) c.configure(index, device);
    // Folders count from 1, as the device numbers in the fault text do, while profiles and faults
    // take the index from 0. Index 4 is device-005 and matches "@5".
    auto made = LSKSimulatedDevice::deviceWithHome(deviceFolder(c.homeDirectory, index + 1), std::move(device));
    if (!made) return Result(made.error());
    crowd->devices_.push_back(made.value());
    if (c.makeRelayClient) {
      auto client = c.makeRelayClient(made.value());
      if (!client) return Result(LSKInvalidParameterError("makeRelayClient"));
      crowd->relayLinks_.push_back(std::make_shared<LSKSimulatedDeviceRelayLink>(made.value(), std::move(client)));
    } else {
      crowd->connections_.push_back(std::make_shared<LSKSimulatedDeviceConnection>(
          made.value(), c.locator ? c.locator : c.makeLocator(made.value()), c.connector, c.timers));
    }
  }
  // Sized to the full count before start() can run, since the handlers and callbacks index these
  // without a bounds check.
  crowd->hasJoined_.assign(c.count, false);
  crowd->toldFailure_.assign(c.count, false);
  crowd->toldRelayAccount_.assign(c.count, false);
  return crowd;
}

void LSKSimulatedDeviceCrowd::start() {
  PF_ASSERT_MAIN_THREAD();
  auto self = sharedAs<LSKSimulatedDeviceCrowd>();
  // The crowd owns the links and the links own these handlers, so a strong reference here would
  // form a cycle and keep the crowd alive.
  std::weak_ptr<LSKSimulatedDeviceCrowd> weak = self;
  for (std::size_t index = 0; index < devices_.size(); ++index) {
    devices_[index]->addObserver(self);
    // The factory fills one link vector for the whole crowd and leaves the other empty, so this
    // test picks the mode for every device.
    if (!relayLinks_.empty()) {
      const auto& link = relayLinks_[index];
      link->setFailureHandler([weak, index](const PFErrorRef& error) {
        if (auto crowd = weak.lock()) crowd->failed(index, "cannot reach the relay service", error);
      });
      link->setReadyHandler([weak, index](const std::string& account) {
        auto crowd = weak.lock();
        if (!crowd) return;
        // Getting through re-arms the failure line, so a later outage is told again. The account
        // line has its own flag and is told once per device, however often the link becomes ready.
        crowd->toldFailure_[index] = false;
        if (crowd->toldRelayAccount_[index]) return;
        crowd->toldRelayAccount_[index] = true;
        crowd->status(crowd->devices_[index]->name() + ": waiting for invitations through the relay as " + account);
      });
      link->start();
      continue;
    }
    connections_[index]->setFailureHandler([weak, index](const PFErrorRef& error) {
      if (auto crowd = weak.lock()) crowd->failed(index, "cannot connect", error);
    });
    connections_[index]->start();
  }
}

// Once until the device next gets through.
void LSKSimulatedDeviceCrowd::failed(std::size_t index, const std::string& what, const PFErrorRef& error) {
  if (toldFailure_[index]) return;
  toldFailure_[index] = true;
  status(devices_[index]->name() + ": " + what + ": " + describe(error) + " (trying again)");
}

void LSKSimulatedDeviceCrowd::stop() {
  PF_ASSERT_MAIN_THREAD();
  for (std::size_t index = 0; index < devices_.size(); ++index) {
    // The link stops first, so dropping the device's connections does not set off a reconnect. The
    // crowd stops observing before the drop as well, so events it causes add no status lines.
    if (!relayLinks_.empty())
      relayLinks_[index]->stop();
    else
      connections_[index]->stop();
    devices_[index]->removeObserver(this);
    devices_[index]->dropConnections();
  }
}

// Callbacks bring a device, not its index, so this searches by address. A device not in the crowd
// gives devices_.size(), which callers must test before indexing.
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
  // Joins after the first, such as those following a reconnect, are neither told nor counted.
  if (index >= devices_.size() || hasJoined_[index]) return;
  hasJoined_[index] = true;
  toldFailure_[index] = false;
  status(device.name() + ": joined class " + (course ? course->stringValue() : std::string("?")) + " as " +
         device.state().device().userIdentifier().value_or("nobody"));
}

void LSKSimulatedDeviceCrowd::simulatedDeviceDidEnrol(LSKSimulatedDevice& device, const LSKSimulatedEnrolment& enrolment) {
  // Counts enrolments, not devices: one device enrolled in two courses adds two.
  ++enrolled_;
  // value_or evaluates its argument even when there is a course name, so courseIdentifier must be
  // set in either case.
  status(device.name() + ": enrolled in " + enrolment.courseName.value_or(enrolment.courseIdentifier->stringValue()) +
         " as " + enrolment.studentIdentifier);
}

void LSKSimulatedDeviceCrowd::simulatedDeviceInvitationDidFail(LSKSimulatedDevice& device, const PFErrorRef& error) {
  ++invitationFailures_;
  status(device.name() + ": invitation failed: " + describe(error));
}

void LSKSimulatedDeviceCrowd::simulatedDeviceLockDidChange(LSKSimulatedDevice& device) {
  const auto& state = device.state();
  // Any lock state other than a teacher's lock is told as unlocked.
  if (state.device().lockState() == LSKSimulatedLockStateLockedByTeacher) {
    status(device.name() + ": locked" + (state.lockedByLabel() ? ": " + *state.lockedByLabel() : std::string()));
  } else {
    status(device.name() + ": unlocked");
  }
}

void LSKSimulatedDeviceCrowd::simulatedDeviceDidOpenURL(LSKSimulatedDevice& device, const std::string& URL) {
  status(device.name() + ": link: " + URL);
}

void LSKSimulatedDeviceCrowd::simulatedDeviceDidReceiveFile(LSKSimulatedDevice& device,
                                                            const LSKSimulatedDeviceState::ReceivedFile& file) {
  status(device.name() + ": received: " + file.path + " " + file.sha256);
}

LSKSimulatedDeviceCrowd::Summary LSKSimulatedDeviceCrowd::summary() const {
  Summary summary;
  summary.devices = devices_.size();
  for (std::size_t index = 0; index < devices_.size(); ++index) {
    // joined stays counted once set, while inClassNow is asked of each device at the time of the
    // call and can fall again.
    if (hasJoined_[index]) ++summary.joined;
    if (devices_[index]->isInClass()) ++summary.inClassNow;
    if (!relayLinks_.empty()) {
      summary.connectionFailures += relayLinks_[index]->failureCount();
      summary.connections += relayLinks_[index]->connectionCount();
    } else {
      summary.connectionFailures += connections_[index]->failureCount();
      summary.connections += connections_[index]->connectionCount();
    }
  }
  summary.enrolled = enrolled_;
  summary.invitationFailures = invitationFailures_;
  return summary;
}

std::string LSKSimulatedDeviceCrowd::summaryText(const Summary& s) {
  char text[256];
  // The fixed words take 121 characters of the 255 available, ample for ordinary counts; snprintf
  // would cut a longer line short, not overrun the buffer.
  std::snprintf(text, sizeof text,
                "%zu devices: %zu joined, %zu in class now, %zu enrolled by invitation, %zu invitations failed, "
                "%zu connections, %zu failed connection attempts",
                s.devices, s.joined, s.inClassNow, s.enrolled, s.invitationFailures, s.connections, s.connectionFailures);
  return text;
}
