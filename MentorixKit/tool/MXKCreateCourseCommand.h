#pragma once
// "create" in the courses area: a course from the course options (a name is
// required); prints the new course's identifier.

#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/tool/MXKCourseArguments.h"
#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKCreateCourseCommand : public LSKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath();
  static std::vector<std::string> aliases() { return {"create"}; }
  static std::string commandDescription() { return "Creates a class"; }
  static std::optional<std::string> help();
  static std::optional<std::vector<LSKToolOption>> options() { return MXKCourseArguments::options(); }
  static bool mentorixCommand() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;
};
