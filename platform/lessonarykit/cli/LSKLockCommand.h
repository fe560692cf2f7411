#pragma once
// "lock [label...]": locks the device's screen; the words of the label (who
// locked it) make one text shown on the lock screen.

#include "platform/lessonarykit/cli/LSKDeviceCommand.h"

class LSKLockCommand : public LSKDeviceCommand {
 public:
  static std::vector<std::string> aliases() { return {"lock"}; }
  static std::string commandDescription() { return "Locks the device's screen"; }
  static std::optional<std::string> help() { return std::string("[locked-by label...]"); }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;

 protected:
  std::string successText() const override { return "Locked"; }
};
