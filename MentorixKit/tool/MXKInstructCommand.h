#pragma once
// "instruct" ("i") [-v] <device identifier | -> <device command> [arguments...]:
// sends one device-side command's request to each named connected device
// through the teacher daemon and reports each device's outcome. "-" reads
// the device identifiers from standard input (separated by blanks and line
// breaks); an empty list is a command-line mistake. The device command is
// resolved by the tool host's delegate; the local-only "createRoot" is
// refused.
//
// Before sending, the active class's students are looked up, so that each
// device is named "<student> (<device>)" (the device alone when no student
// of the active class has it). Per device one line: "<name>: <the device
// command's report>" on standard output, or "Error: <name>: <why>" on the
// error output; "<name> hung" once when a device has not answered after
// kHangInterval seconds (its request keeps running). The device's progress
// ("<name>: <done>/<total>") shows only on a terminal or with -v, and so
// does how many have answered in a batch of kProgressThreshold devices or
// more (on the error output). Every batch of several devices ends with a
// count of the outcomes. The run ends with status 1 when any device failed.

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
  static std::optional<std::string> help() {
    return std::string("[-v] <deviceIdentifier|'-'> <command> [arguments...]");
  }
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
  // The active class, its device pairs and their students, one after the
  // other, then the batch; a lookup that fails only leaves names out.
  void fetchActiveCourseDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void fetchDevicePairsDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void fetchStudentsDidFinish(const std::shared_ptr<KXTOperation>& operation);
  // False (after ending the run) when the step was interrupted.
  bool lookupGoesOn(const std::shared_ptr<KXTOperation>& operation);
  void sendBatch();
  // "<student> (<device>)", or the device alone.
  std::string deviceNameOf(const KXTRemoteTaskOperation& operation) const;
  bool showsProgress() const;
  // `status`: 1 for a failure, the usage error status for a device command
  // whose arguments do not fit.
  bool failWith(const std::string& message, int status = LSKToolFailureStatus);
  std::string deviceIdentifierOf(const KXTRemoteTaskOperation& operation) const;
  void noteAnswer(bool failed);

  std::shared_ptr<KXTTaskClient> client_;
  bool verbose_ = false;
  // Device identifier to the student identifier, then to the student's name.
  std::map<std::string, std::string> studentOfDevice_;
  std::map<std::string, std::string> nameOfStudent_;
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
