/*
 * Checks and sends one volume, then reports it for each device that carried the request out.
 */
#pragma once
// "setVolume <0...1>": sets the device's output volume; 0 mutes it.

#include "platform/lessonarykit/cli/LSKDeviceCommand.h"

class LSKSetVolumeCommand : public LSKDeviceCommand {
 public:
  static std::vector<std::string> aliases() { return {"setVolume", "volume"}; }
  static std::string commandDescription() { return "Sets the device's volume (0 mutes it)"; }
  static std::optional<std::string> help() { return std::string("<volume from 0 to 1>"); }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;

 protected:
  std::string successText() const override;

 private:
  // Set by requestWithArguments only after the text has passed its checks; successText reads it
  // when a device finishes.
  double volume_ = 0.0;
};
