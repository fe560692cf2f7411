#pragma once
// "connectedDevices" ("devices"): the identifiers of the devices connected
// to the active class, one a line ("No devices are connected." on the error
// output when there are none).

#include <memory>
#include <string>
#include <vector>

#include "platform/lessonarykit/cli/LSKToolCommand.h"

class LSKDevice;

class MXKFetchConnectedDevicesCommand : public LSKToolCommand {
 public:
  static std::vector<std::string> aliases() { return {"connectedDevices", "devices"}; }
  static std::string commandDescription() { return "Lists the student devices in the running class"; }
  static bool mentorixCommand() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;

  // One line per device: its identifier ("(null)" for a device without one).
  static void printDevices(const std::vector<std::shared_ptr<LSKDevice>>& devices);
};
