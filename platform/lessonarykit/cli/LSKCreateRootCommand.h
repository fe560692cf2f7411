#pragma once
// "createRoot": makes this computer's student-side root identity. It works
// on the computer it runs on only: a sender of device commands refuses it
// (by class, subclasses included), and it sends no request of its own.

#include "platform/lessonarykit/cli/LSKDeviceCommand.h"

class LSKCreateRootCommand : public LSKDeviceCommand {
 public:
  static std::vector<std::string> aliases() { return {"createRoot"}; }
  static std::string commandDescription() { return "Creates the root identity of this computer (local only)"; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
};
