/*
 * Names the word that reaches the command, its one-line description and its success text;
 * requestWithArguments makes the request or refuses when arguments follow.
 */
#pragma once
// "unlock": unlocks the device (and ends an app lock).

#include "platform/lessonarykit/cli/LSKDeviceCommand.h"

class LSKUnlockCommand : public LSKDeviceCommand {
 public:
  static std::vector<std::string> aliases() { return {"unlock"}; }
  static std::string commandDescription() { return "Unlocks the device"; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;

 protected:
  std::string successText() const override { return "Unlocked"; }
};
