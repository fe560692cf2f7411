#pragma once
// "lookupStudents" ("ls") in the school-directory area: the directory's
// records of the given user identifiers, in the user-list formats.

#include <optional>
#include <string>
#include <vector>

#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKLookupStudentsCommand : public LSKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath();
  static std::vector<std::string> aliases() { return {"lookupStudents", "ls"}; }
  static std::string commandDescription() { return "Looks up a student by its user identifier"; }
  static std::optional<std::string> help() { return std::string("[--json] [-v] user-identifier..."); }
  static bool mentorixCommand() { return true; }
  static bool supportsJSON() { return true; }
  static bool supportsVerboseOutput() { return true; }

  // At least one identifier.
  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;
};
