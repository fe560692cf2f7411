/*
 * Logs out the user of each device it is sent to; it keeps no state and prints a fixed text for
 * each success.
 */
#pragma once
// "logOut": logs the user out of a shared device.

#include "platform/lessonarykit/cli/LSKDeviceCommand.h"

class LSKLogOutUserCommand : public LSKDeviceCommand {
 public:
  static std::vector<std::string> aliases() { return {"logOut"}; }
  static std::string commandDescription() { return "Logs the user out of a shared device"; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;

 protected:
  std::string successText() const override { return "Logged out"; }
};
