#pragma once
// "fetchActiveCourse" ("fac"): prints the identifier of the active class,
// "(null)" when none is active.

#include <string>
#include <vector>

#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKFetchActiveClassSessionCommand : public LSKToolCommand {
 public:
  static std::vector<std::string> aliases() { return {"fetchActiveCourse", "fac"}; }
  static std::string commandDescription() { return "Shows the identifier of the running class"; }
  static bool mentorixCommand() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;
};
