#pragma once
// "instruct" ("i") <device identifier | -> <device command> [arguments...]:
// sends one device-side command's request to each named connected device
// through the teacher daemon and reports each device's outcome. "-" reads
// the device identifiers from standard input (separated by blanks and line
// breaks). The device command is resolved by the tool host's delegate; the
// local-only "createRoot" is refused.
//
// Per device: "<id> PROGRESS:" and "<id> SUCCEEDED:" or "<id> FAILED:" on
// standard output, each followed by the device command's own report, and
// "<id> hung" once when a device has not answered after kHangInterval
// seconds (its request keeps running). A batch of kProgressThreshold devices
// or more shows how many have answered on the error output as it runs, and
// every batch of several devices ends with a count of the outcomes. The run
// ends with status 1 when any device failed.

#include <cstddef>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFCancelable.h"
#include "platform/lessonarykit/cli/LSKToolCommand.h"
#include "platform/lessonarykit/cli/LSKToolOutput.h"

class KXTOperation;

class MXKInstructCommand : public LSKToolCommand {
 public:
  static std::vector<std::string> aliases() { return {"instruct", "i"}; }
  static std::string commandDescription() { return "Sends commands to a connected student device"; }
  static std::optional<std::string> help() { return std::string("<deviceIdentifier|'-'> <command> [arguments...]"); }
  static bool mentorixCommand() { return true; }
  static bool handlesProgress() { return true; }

  static constexpr double kHangInterval = 10.0;
  static constexpr std::size_t kProgressThreshold = 10;
  // Longest device list read from standard input, in bytes.
  static constexpr std::size_t kMaximumDeviceListLength = 1u << 20;

  ~MXKInstructCommand() override;

  // Reads the devices (standard input for "-") and makes the device
  // command's request, before connecting.
  void prepareWithArguments(const LSKToolArgumentList& arguments) override;
  void runWithClientArguments(const std::shared_ptr<KXTTaskClient>& client, const LSKToolArgumentList& arguments) override;
  // The batch of one remote-device request per device; nothing when the
  // arguments do not fit (after printing why).
  std::shared_ptr<KXTOperation> operationWithClientArguments(const std::shared_ptr<KXTTaskClient>& client,
                                                             const LSKToolArgumentList& arguments) override;
  void remoteTaskDidHang(const std::shared_ptr<KXTRemoteTaskOperation>& operation);
  void remoteTaskDidProgress(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;

  const std::shared_ptr<LSKToolCommand>& deviceCommand() const { return mDeviceCommand; }

  // The device identifiers of a list read from standard input: the pieces
  // between blanks and line breaks, in order; nothing when the text is not
  // UTF-8.
  static std::optional<std::vector<std::string>> deviceIdentifiersFromText(const std::string& text);

 private:
  // The devices and the device command's request into devices_ and
  // deviceRequest_; false when the arguments do not fit (told, or recorded).
  bool parseArguments(const LSKToolArgumentList& arguments);
  void endWithRefusal();
  // `status`: 1 for a failure, the usage error status for a device command
  // whose arguments do not fit.
  bool failWith(const std::string& message, int status = LSKToolFailureStatus);
  std::string deviceIdentifierOf(const KXTRemoteTaskOperation& operation) const;
  void noteAnswer(bool failed);

  std::shared_ptr<LSKToolCommand> mDeviceCommand;
  std::shared_ptr<KXTTaskRequest> deviceRequest_;
  std::vector<std::string> devices_;
  std::map<const KXTOperation*, PFCancelableRef> hangTimers_;
  bool failureReported_ = false;
  int failureStatus_ = LSKToolFailureStatus;
  std::size_t deviceCount_ = 0;
  std::size_t answeredCount_ = 0;
  std::size_t failedCount_ = 0;
  std::size_t reportedTenths_ = 0;
};
