#pragma once
// "fetchLocations" ("fl") in the school-directory area: the sites where the
// signed-in teacher may make and change classes.

#include <optional>
#include <string>
#include <vector>

#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKFetchVSMLocationsCommand : public LSKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath();
  static std::vector<std::string> aliases() { return {"fetchLocations", "fl"}; }
  static std::string commandDescription() { return "Lists the school locations whose classes the teacher may manage"; }
  static std::optional<std::string> help() { return std::string("[--json] [-v]"); }
  static bool mentorixCommand() { return true; }
  static bool supportsJSON() { return true; }
  static bool supportsVerboseOutput() { return true; }

  // Other arguments are ignored.
  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  // JSON: the array of each site's dictionary form; verbose
  // "<identifier>: name=<name>"; text "<identifier>: <name>", a line each.
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;
};
