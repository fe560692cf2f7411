#pragma once
// "aux" in the courses area: a course's display settings, always as JSON.
// Exactly one argument that parses as a course identifier.

#include <optional>
#include <string>
#include <vector>

#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKFetchCourseAuxiliaryInfoCommand : public LSKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath();
  static std::vector<std::string> aliases() { return {"aux"}; }
  static std::string commandDescription() { return "Shows the extra information of a class"; }
  static std::optional<std::string> help() {
    return std::string("<classIdentifier>\nThe identifier of the class to show");
  }
  static bool mentorixCommand() { return true; }
  static bool supportsJSON() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;
};
