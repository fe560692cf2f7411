#pragma once
// "connectedDevices" ("devices"): the identifiers of the devices connected
// to the active class, one a line.
//
// The daemon's answer class (connectedDevices: the class's devices) is not
// among the payloads yet; until it is, the finish is the base's, which
// reports the daemon's refusal or the missing result. printDevices is what
// the finish prints once the answer arrives.

#include <memory>
#include <string>
#include <vector>

#include "platform/lessonarykit/tool/LSKToolCommand.h"

class LSKDevice;

class MXKFetchConnectedDevicesCommand : public LSKToolCommand {
 public:
  static std::vector<std::string> aliases() { return {"connectedDevices", "devices"}; }
  static std::string commandDescription() { return "Fetch the connected devices"; }
  static bool mentorixCommand() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;

  // One line per device: its identifier ("(null)" for a device without one).
  static void printDevices(const std::vector<std::shared_ptr<LSKDevice>>& devices);
};
