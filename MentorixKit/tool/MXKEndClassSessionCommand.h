/*
 * Ends the class by setting the active group to none rather than by naming the class, so the user
 * need not know which one is running.
 */
#pragma once
// "end" ("e"): ends the active class, whatever the arguments.

#include <string>
#include <vector>

#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKEndClassSessionCommand : public LSKToolCommand {
 public:
  static std::vector<std::string> aliases() { return {"end", "e"}; }
  static std::string commandDescription() { return "Ends the running class"; }
  static bool mentorixCommand() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
};
