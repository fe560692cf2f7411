#pragma once
// Faults a simulated device shows on demand, and the text form that names
// them for a crowd ("--faults" of lessonary-students):
//
//   FAULT[,FAULT...]       FAULT = KIND[=VALUE][@WHO]
//   slow=SECONDS           every answer comes SECONDS late
//   drop=SECONDS           the connection is dropped SECONDS after the device
//                          joins (the device connects again later)
//   refuse=REQUEST         requests of that class ("*" for every request
//                          after the handshake) fail with LSK error 18
//   sleep=SECONDS          the screen goes off SECONDS after joining
//   user-change=SECONDS    another user logs in SECONDS after joining
//   reject-invitation      invitations (PIN or relay) are declined
//   switch-apps=SECONDS    the student brings the next installed app to the
//                          front every SECONDS after joining, closing the
//                          one before (the event log records each change)
//   clock-behind=SECONDS   the device's clock runs SECONDS behind
//   clock-ahead=SECONDS    the device's clock runs SECONDS ahead
//   slow-download=SECONDS  files a teacher shares are downloaded SECONDS
//                          after the request comes
//   prompt=REQUEST         requests of that class first ask the student for
//                          permission (the teacher is told when the prompt
//                          begins and ends); the student answers yes after
//                          the prompt's duration (1 s unless set)
//   WHO = N%               that share of the crowd, spread evenly over it
//       | N                the device of that number (from 1)
//   (no WHO: every device)
//
// Times are seconds of the main loop's clock (timer primitives), so tests
// drive them with a manual clock.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/PFResult.h"

// The faults of one device.
struct LSKSimulatedDeviceFaults {
  double answerDelay = 0.0;
  // Seconds the device waits before it downloads files a teacher shares.
  double downloadDelay = 0.0;
  std::optional<double> dropAfter;
  // Request class names; "*" is every request after the handshake.
  std::set<std::string> refusedRequestClasses;
  std::optional<double> sleepAfter;
  std::optional<double> userChangeAfter;
  bool rejectsInvitations = false;
  std::optional<double> switchAppsEvery;
  // Seconds added to the device's clock (negative: behind).
  double clockOffset = 0.0;
  // Request class names whose requests ask the student first, and how long
  // the student takes to answer.
  std::set<std::string> promptedRequestClasses;
  double promptDuration = 1.0;

  bool refusesRequestOfClass(const std::string& className) const;
  bool operator==(const LSKSimulatedDeviceFaults&) const = default;
};

// Faults for a crowd, by device.
class LSKSimulatedCrowdFaults {
 public:
  // The parsed plan, or LSK error 2 naming the part that is wrong
  // (kLSKInvalidParameterErrorKey = that fault's text).
  static PFResult<LSKSimulatedCrowdFaults> faultsWithString(std::string_view text);

  // The faults of device `index` (from 0) of a crowd of `count`.
  LSKSimulatedDeviceFaults faultsForDevice(std::size_t index, std::size_t count) const;
  bool empty() const { return entries_.empty(); }

  // Longest text accepted, in bytes.
  static constexpr std::size_t kMaximumLength = 4096;

 private:
  enum class Kind { Slow, Drop, Refuse, Sleep, UserChange, RejectInvitation, SwitchApps, ClockBehind, ClockAhead, SlowDownload, Prompt };
  struct Entry {
    Kind kind;
    double seconds = 0;
    std::string requestClass;
    // Share in percent, or one device number.
    std::optional<double> percent;
    std::optional<std::size_t> deviceNumber;
  };
  std::vector<Entry> entries_;
};
