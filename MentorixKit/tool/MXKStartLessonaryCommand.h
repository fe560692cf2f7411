#pragma once
// "start" ("s"): makes the course named by the one argument the active
// class. The identifier is checked before anything is sent. A class whose
// teacher identity had to be replaced (its keychain item damaged or
// missing) still starts, but the command says so as an error, status 1:
// the devices enrolled before cannot connect.

#include <optional>
#include <string>
#include <vector>

#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKStartLessonaryCommand : public LSKToolCommand {
 public:
  static std::vector<std::string> aliases() { return {"start", "s"}; }
  static std::string commandDescription() { return "Starts a class"; }
  static std::optional<std::string> help() { return std::string("<groupIdentifier>"); }
  static bool mentorixCommand() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;
};
