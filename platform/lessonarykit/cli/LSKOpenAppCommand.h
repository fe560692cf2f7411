/*
 * Sends one bundle identifier to the devices and prints it back for each one that carried the
 * request out.
 */
#pragma once
// "openApp <bundle identifier>": brings an installed app to the front.

#include "platform/lessonarykit/cli/LSKDeviceCommand.h"

class LSKOpenAppCommand : public LSKDeviceCommand {
 public:
  static std::vector<std::string> aliases() { return {"openApp", "oa"}; }
  static std::string commandDescription() { return "Opens an installed app on the device"; }
  static std::optional<std::string> help() { return std::string("<bundle-identifier>"); }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;

 protected:
  std::string successText() const override { return "Opened " + bundleIdentifier_; }

 private:
  // Set by requestWithArguments once the arguments are accepted and empty until then, so
  // successText depends on that call.
  std::string bundleIdentifier_;
};
