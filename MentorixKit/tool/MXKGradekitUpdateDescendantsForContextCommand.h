#pragma once
// "update" ("ud") in the Gradekit area: asks context provider services to
// refresh their descendants: every service, or the app of the first
// argument, for the slash-separated context paths that follow.

#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/tool/MXKToolAreas.h"
#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKGradekitUpdateDescendantsForContextCommand : public LSKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath() { return MXKGradekitToolArea::subareaPath(); }
  static std::vector<std::string> aliases() { return {"update", "ud"}; }
  static std::string commandDescription() {
    return "Ask context provider services to update their descendants. You may specify a specific app bundle "
           "identifier to update, otherwise all services are asked. You may also specify context paths that "
           "are sent to all receivers. You may not specify context paths without a bundle identifier";
  }
  static std::optional<std::string> help() { return std::string("[bundleID [slash/separated/context/path]*]"); }
  static bool mentorixCommand() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
};
