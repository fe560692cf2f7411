#pragma once
// "deleteCourse" ("delete", "dc", "d"): deletes the course named by the one
// argument. The identifier is sent as parsed; the daemon refuses one that
// did not parse.

#include <optional>
#include <string>
#include <vector>

#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKDeleteCourseCommand : public LSKToolCommand {
 public:
  static std::vector<std::string> aliases() { return {"deleteCourse", "delete", "dc", "d"}; }
  static std::string commandDescription() { return "Deletes a class"; }
  static std::optional<std::string> help() { return std::string("<classIdentifier>"); }
  static bool mentorixCommand() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
};
